// Runs every scenario script of this folder under the headless runner and checks the
// expectations written in it. Besides the runner's own commands a script holds:
//
//   #expect FIELD=VALUE ...    fields of the last state line, compared as JSON text
//   #expect-file NAME SIZE     after the program ended: the data file NAME has SIZE bytes
//   #expect-no-file NAME       after the program ended: there is no data file NAME
//   #expect-bytes NAME OFFSET HEX...   after the program ended: the data file NAME holds
//                              these bytes (hexadecimal pairs) from OFFSET on
//   #expect-ended              the program ended before the state line that follows
//   #restart                   ends this run; the next part starts the program again in
//                              the same data folder
//   #start-tick N              the virtual tick at which the next run starts
//
// Expectations after "#restart" refer to the run that follows it.
#include "headless/runner.h"
#include "state_fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Expectation {
    int line;
    std::string text;
    size_t stateIndex; // which state line of the run it refers to (1-based; 0: none)
};

struct Part {
    std::string script;
    uint32_t startTick = 1000;
    size_t states = 0;
    std::vector<Expectation> fields;
    std::vector<Expectation> files;
    size_t endedBefore = 0; // 1-based state line the program must not reach (0: none)
};

std::vector<Part> splitScenario(const fs::path& file)
{
    std::vector<Part> parts(1);
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        Part& part = parts.back();
        if (line.rfind("#restart", 0) == 0) {
            parts.emplace_back();
            continue;
        }
        if (line.rfind("#expect-ended", 0) == 0) {
            part.endedBefore = part.states + 1;
            continue;
        }
        if (line.rfind("#start-tick ", 0) == 0) {
            part.startTick = static_cast<uint32_t>(std::stoul(line.substr(12)));
            continue;
        }
        if (line.rfind("#expect ", 0) == 0) {
            part.fields.push_back({number, line.substr(8), part.states});
            continue;
        }
        if (line.rfind("#expect-file ", 0) == 0 || line.rfind("#expect-no-file ", 0) == 0 ||
            line.rfind("#expect-bytes ", 0) == 0) {
            part.files.push_back({number, line, 0});
            continue;
        }
        if (line.rfind("state", 0) == 0) ++part.states;
        part.script += line + "\n";
    }
    return parts;
}

class ScenarioTest : public testing::TestWithParam<fs::path> {};

TEST_P(ScenarioTest, Plays)
{
    const fs::path file = GetParam();
    const fs::path data = fs::temp_directory_path() / ("vemra-scenario-" + file.stem().string());
    fs::remove_all(data);
    fs::create_directories(data);

    int partNumber = 0;
    for (const Part& part : splitScenario(file)) {
        ++partNumber;
        SCOPED_TRACE("run " + std::to_string(partNumber));
        std::istringstream script(part.script);
        std::vector<RunnerCommand> commands;
        std::string error;
        ASSERT_TRUE(parseScript(script, &commands, &error)) << error;
        RunnerOptions options;
        options.dataDir = data.string();
        options.startTick = part.startTick;
        std::ostringstream out, err;
        ASSERT_EQ(runScript(options, commands, out, err), 0) << err.str();

        std::vector<std::map<std::string, std::string>> states;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);)
            states.push_back(topLevelFields(line));

        for (const Expectation& e : part.fields) {
            SCOPED_TRACE(file.filename().string() + ":" + std::to_string(e.line) + " " + e.text);
            ASSERT_GE(e.stateIndex, 1u) << "an expectation before any state line";
            ASSERT_LE(e.stateIndex, states.size()) << "the program ended before that state line";
            const auto& fields = states[e.stateIndex - 1];
            std::istringstream words(e.text);
            for (std::string word; words >> word;) {
                const size_t eq = word.find('=');
                ASSERT_NE(eq, std::string::npos) << word;
                const std::string name = word.substr(0, eq);
                const auto it = fields.find(name);
                ASSERT_NE(it, fields.end()) << "no field " << name;
                EXPECT_EQ(it->second, word.substr(eq + 1)) << "field " << name;
            }
        }
        if (part.endedBefore != 0) {
            EXPECT_LT(states.size(), part.endedBefore) << "the program was still running";
        }
        for (const Expectation& e : part.files) {
            SCOPED_TRACE(file.filename().string() + ":" + std::to_string(e.line));
            std::istringstream words(e.text);
            std::string kind, name, size;
            words >> kind >> name >> size;
            if (kind == "#expect-no-file") {
                EXPECT_FALSE(fs::exists(data / name)) << name;
            } else if (kind == "#expect-bytes") {
                std::ifstream in(data / name, std::ios::binary);
                const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
                size_t at = std::stoul(size);
                for (std::string hex; words >> hex; ++at) {
                    ASSERT_LT(at, bytes.size()) << name << " is too short";
                    EXPECT_EQ(bytes[at], std::stoul(hex, nullptr, 16)) << name << " byte " << at;
                }
            } else {
                ASSERT_TRUE(fs::exists(data / name)) << name;
                EXPECT_EQ(fs::file_size(data / name), std::stoull(size)) << name;
            }
        }
    }
}

std::vector<fs::path> scenarios()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(VEMRA_SCENARIO_DIR))
        if (entry.path().extension() == ".script") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScenarioTest, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
