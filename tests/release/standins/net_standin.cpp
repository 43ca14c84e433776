// net.exe of the install test's prefix, for "net use X:" only: Wine's fails it
// for every drive. As Windows' does, it ends with 0 for a drive that is a
// network connection (GetDriveType says DRIVE_REMOTE) and with 2 otherwise.
#include <windows.h>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3 || _stricmp(argv[1], "use") != 0 || std::strlen(argv[2]) != 2 || argv[2][1] != ':') {
        std::fprintf(stderr, "net stand-in: only \"net use X:\"\n");
        return 1;
    }
    char root[] = "?:\\";
    root[0] = argv[2][0];
    if (GetDriveTypeA(root) != DRIVE_REMOTE) {
        std::printf("The network connection could not be found.\r\n");
        return 2;
    }
    std::printf("Local name        %s\r\nRemote name       (stand-in)\r\n", argv[2]);
    return 0;
}
