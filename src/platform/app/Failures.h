#pragma once
// The failures of platform operations. Each carries the German message the failure box shows;
// the dispatcher catches them, so none crosses a Qt frame.
#include <stdexcept>
#include <string>

class PlatformFailure : public std::runtime_error {
public:
    explicit PlatformFailure(const std::string &message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// A file could not be opened or read.
class FileOpenFailure : public PlatformFailure {
public:
    using PlatformFailure::PlatformFailure;
};

// A file could not be created or written.
class FileCreateFailure : public PlatformFailure {
public:
    using PlatformFailure::PlatformFailure;
};

// The printer refused an operation.
class PrinterFailure : public PlatformFailure {
public:
    using PlatformFailure::PlatformFailure;
};

// A call into the operating system failed.
class SystemFailure : public PlatformFailure {
public:
    using PlatformFailure::PlatformFailure;
};
