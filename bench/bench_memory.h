#pragma once

#include <fstream>
#include <string>

// Peak resident memory of this process in MB (VmHWM), or -1 where /proc has no answer.
inline double PeakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}
