// Placeholder until the generator lands: creates the output folders only.
#include <filesystem>
int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    std::filesystem::create_directories(std::filesystem::path(argv[1]) / "bmp");
    return 0;
}
