// Hand-edited INI files as users and broken editors leave them: values out of
// range, huge and negative numbers, text where numbers belong, missing and
// duplicated keys and sections, 300-character strings, bytes that are not valid
// code page 932, empty and binary files. Seeded, so a failing case is replayed
// from its seed.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct IniFile {
    std::string name;   // bare file name, e.g. "Setting.ini"
    std::string bytes;  // the whole file
};

class IniMutator {
public:
    explicit IniMutator(uint32_t seed) : rng_(seed) {}

    // One working directory's worth of INI files; a file may be left out.
    // existingDir is a folder that exists, offered now and then as a path.
    std::vector<IniFile> NextSet(const std::string& existingDir);

private:
    struct Key {
        const char* section;
        const char* name;
        std::vector<int> good;  // values the program itself writes
    };
    std::string File(const std::vector<Key>& keys, const std::string& existingDir);
    std::string Number(const Key& key);
    std::string PathValue(const std::string& existingDir);
    std::string Garbage(size_t length);
    bool OneIn(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_) == 0; }
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::mt19937 rng_;
};
