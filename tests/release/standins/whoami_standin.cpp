// whoami.exe of the install test's prefix: Wine's answers "/groups" with the
// user name only, so an install.bat there could never see a mandatory label.
// "/groups" prints a recorded answer: groups.txt beside the stand-in when there
// is one (a copy that must answer otherwise), else the file that
// VIRESKA_WHOAMI_GROUPS names (a Windows path). Anything else, or no
// recording, prints the user name as Wine's does.
#include <windows.h>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    char recorded[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, recorded, MAX_PATH);
    char* name = length && length < MAX_PATH ? std::strrchr(recorded, '\\') : nullptr;
    if (name && static_cast<size_t>(name + 1 - recorded) + sizeof("groups.txt") <= MAX_PATH)
        std::strcpy(name + 1, "groups.txt");
    if (GetFileAttributesA(recorded) == INVALID_FILE_ATTRIBUTES &&
        !GetEnvironmentVariableA("VIRESKA_WHOAMI_GROUPS", recorded, MAX_PATH))
        recorded[0] = 0;
    if (argc == 2 && _stricmp(argv[1], "/groups") == 0 && recorded[0]) {
        FILE* in = std::fopen(recorded, "rb");
        if (!in) return 1;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) std::fwrite(buffer, 1, n, stdout);
        std::fclose(in);
        return 0;
    }
    char user[256] = {};
    DWORD size = sizeof(user);
    GetUserNameA(user, &size);
    std::printf("%s\r\n", user);
    return 0;
}
