#pragma once

#include <string>

#include "tools/youtube/command_line.h"
#include "tools/youtube/progress_printer.h"

namespace corvane::downloader {

// Downloads line.address into line.output: into "<output>.part" first, renamed once
// complete. Over parallel ranges the blocks already in the part file are recorded beside
// it ("<output>.part.state") and a later run asks only for the others, as long as the
// server's file is still the same one; otherwise it starts over. A transfer that breaks off
// after it brought bytes is resumed so within the same run, up to line.maxTries attempts.
// Returns an empty string on success, else the reason of the failure.
std::string DownloadFile(const CommandLine& line, ProgressPrinter& progress);

}  // namespace corvane::downloader
