/*
 * Fills the status panel's texts, with fixed words for a new document, whose path is ignored, or
 * with the parts cut from the path.
 */
#include "document/FileStatus.h"

#include "document/PathRules.h"
#include "document/StatusWords.h"

FileStatus fileStatus(std::string_view path, bool newDocument)
{
    if (newDocument)
        return {std::string(status::kNotGiven),    std::string(status::kNotGiven),
                std::string(status::kNewFileName), std::string(status::kNewFileExtension),
                std::string(status::kNo),          std::string(status::kNotYet)};
    // "/tmp/a.txt" gives "/tmp/", "a.txt" and ".txt".
    return {std::string(path),         pathrules::directoryPart(path),
            pathrules::namePart(path), pathrules::extensionPart(path),
            std::string(status::kYes), std::string(status::kYes)};
}
