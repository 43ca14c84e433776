// whoami.exe of the install test's prefix: Wine's answers "/groups" with the
// user name only, so an install.bat there could never see a mandatory label.
// "/groups" prints the recorded answer named by VIRESKA_WHOAMI_GROUPS (a
// Windows path); anything else, or no recording, the user name as Wine does.
#include <windows.h>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    char recorded[MAX_PATH] = {};
    if (argc == 2 && _stricmp(argv[1], "/groups") == 0 &&
        GetEnvironmentVariableA("VIRESKA_WHOAMI_GROUPS", recorded, MAX_PATH)) {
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
