// A small reader of the tests: the RIFF parts of an AVI file on disk and the
// chunks of their movi lists, read while the file may still be growing.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AviWalk {
    struct Part {
        std::string type;
        uint32_t size;
        uint32_t moviSize;
    };
    std::vector<Part> parts;
    std::map<std::string, int> chunks;  // by chunk id: "00dc", "01wb", "ix00", "idx1", ...
    std::vector<uint32_t> firstBytes;   // of every "00dc" chunk with data, as a 32-bit number
    uint32_t avihFrames = 0, dmlhFrames = 0;
    uint64_t fileSize = 0;
    bool complete = false;  // the parts cover the file exactly
};

// Reads path (shared with a writer that has it open). A part or movi list whose
// size is still the placeholder 0 is walked to the end of the file.
AviWalk WalkAvi(const std::string& path);
