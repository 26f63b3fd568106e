/** @file files_fixture.h  A game world with its program folder in a fresh temporary
 *  directory, and helpers to read and write whole files there. */
#pragma once

#include "base/byte_order.h"
#include "game/game_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace filestest {

using Bytes = std::vector<uint8_t>;

class FilesFixture : public gametest::GameFixture {
  protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        char pattern[] = "/tmp/vemra-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        useFolder();
    }

    /** A later start in the same folder: the world of a fresh process, as the game
     *  fixture has it, with this program folder. */
    void resetWorld()
    {
        GameFixture::resetWorld();
        useFolder();
    }

    void useFolder()
    {
        std::snprintf(program.ModuleFolder, sizeof program.ModuleFolder, "%s/", folder.c_str());
        program.keyList = GXGetDefaultKeys(kGXLandscapeKeys);
        program.Running = 1;
    }

    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        GameFixture::TearDown();
    }

    std::string path(const char* name) const { return folder + "/" + name; }

    Bytes readAll(const char* name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void writeAll(const char* name, const Bytes& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    bool exists(const char* name) const { return std::filesystem::exists(path(name)); }

    std::string folder;
};

} // namespace filestest
