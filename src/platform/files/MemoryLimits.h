#pragma once
// How much memory this process can still take: the system's available memory is not the only
// bound. An address-space or data limit (prlimit, ulimit -v) and the memory limit of the
// process's control group (a container, a systemd unit) end an allocation well before it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The least of: MemAvailable, what RLIMIT_AS and RLIMIT_DATA leave beside the process's present
// size, and what its cgroup leaves. Empty when nothing says.
std::optional<std::uint64_t> memoryRoom();

// What the cgroup limits leave: selfCgroup is the text of /proc/self/cgroup, root where the
// cgroup file systems are mounted (/sys/fs/cgroup; the v2 one there or under "unified", the v1
// memory controller under "memory"). Every level up to the root counts, as its limit binds
// the groups below it. Empty when no level has a limit.
std::optional<std::uint64_t> cgroupMemoryRoom(std::string_view selfCgroup, const std::string &root);
