// Prints the lip sync of a recording made with the rig's markers on
// (SyncMarks=1): the offset of the sound against the picture at the first,
// middle and last marker, and where each stream ends.
#include "LipSyncCheck.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lipsync_check FILE.avi\n");
        return 2;
    }
    lipsync::StdioFile file(argv[1]);
    if (!file.Open()) {
        std::fprintf(stderr, "lipsync: cannot open %s\n", argv[1]);
        return 2;
    }
    const lipsync::Report report = lipsync::Check(file);
    std::fputs(lipsync::Describe(report).c_str(), report.error.empty() ? stdout : stderr);
    return report.error.empty() ? 0 : 1;
}
