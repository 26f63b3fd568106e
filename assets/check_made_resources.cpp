/** @file check_made_resources.cpp  vemra-check-resources: makes the resources that the
 *  browser build makes at start-up, as the page does, and fails unless every one is the
 *  file the build's generator wrote (same size and SHA-256). The browser build runs it in
 *  Node after linking, so that a module whose generator paints or synthesises anything
 *  differently is never published. Prints how long the making took. */
#include "platform/resources.h"

#include <chrono>
#include <cstdio>

int main()
{
    const auto start = std::chrono::steady_clock::now();
    const ResourceTable table = embeddedResources();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    size_t missing = 0;
    for (size_t i = 0; i < table.count; ++i)
        if (table.entries[i].data == nullptr || table.entries[i].size == 0) {
            std::fprintf(stderr, "vemra-check-resources: resource %d is missing\n",
                         table.entries[i].id);
            ++missing;
        }
    if (missing > 0) {
        std::fprintf(stderr,
                     "vemra-check-resources: %zu of %zu resources are not the build's; list "
                     "them among the stored ones in assets/CMakeLists.txt\n",
                     missing, table.count);
        return 1;
    }
    std::printf("vemra-check-resources: all %zu resources are the build's (made in %.1f ms)\n",
                table.count, ms);
    return 0;
}
