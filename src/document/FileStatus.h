#pragma once
// What the status panel says about the document's file.
#include <string>
#include <string_view>

struct FileStatus {
    std::string path;
    std::string directory;
    std::string name;
    std::string extension;
    std::string everSaved;
    std::string changeSaved;
    bool operator==(const FileStatus &) const = default;
};

// A new document has no path yet and nothing to save; a document read from or saved to its
// file at `path` shows that file's parts, saved and unchanged.
FileStatus fileStatus(std::string_view path, bool newDocument);
