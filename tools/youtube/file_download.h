#pragma once

#include <string>

#include "tools/youtube/command_line.h"
#include "tools/youtube/progress_printer.h"

namespace corvane::downloader {

// Downloads `line.address` to `line.output`: partial data goes to output + ".part" (kept
// and resumed by the next run) or, for parallel ranges, to output + ".ranges.part", and the
// finished file is renamed to `line.output`. Returns the empty text on success, else a
// one-line reason.
std::string DownloadFile(const CommandLine& line, ProgressPrinter& progress);

}  // namespace corvane::downloader
