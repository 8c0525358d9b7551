// How pandoc is found and what it is told.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace quiltpad {

// The eight arguments of one conversion: -f gfm -t FORMAT -s -o OUT INPUT.
// The format is passed on unchanged; paths are made valid UTF-8.
std::vector<std::string> build_pandoc_args(const std::string& format, const std::string& input_path,
                                           const std::string& out_path);

// Reading a document into pandoc's JSON form inside its sandbox, where it
// neither fetches nor reads anything but the input: --sandbox -f gfm -t json INPUT.
std::vector<std::string> build_pandoc_parse_args(const std::string& input_path);

// Writing a document in pandoc's JSON form, given on standard input:
// -f json -t FORMAT -s -o OUT.
std::vector<std::string> build_pandoc_write_args(const std::string& format, const std::string& out_path);

// The `pandoc` file beside the program at `executable_path`, or beside its
// folder when that folder is named "deps". The search path is never used.
Result<std::string> locate_pandoc(const std::string& executable_path);

}  // namespace quiltpad
