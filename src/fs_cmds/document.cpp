// Placeholder bodies; the real ones land with the document commands.
#include "fs_cmds/document.h"

namespace quiltpad {

void to_json(nlohmann::json& json, const FileMeta& meta) {
  json = nlohmann::json{{"content", meta.content}, {"modified", meta.modified}};
}

Result<FileMeta> read_file_meta(const std::string& path) { return Error{"Cannot read " + path + ": todo"}; }
Result<std::string> open_file(const std::string& path) { return Error{"Cannot read " + path + ": todo"}; }
Status save_file(const std::string& path, const std::string&) { return Error{"Cannot save " + path + ": todo"}; }

}  // namespace quiltpad
