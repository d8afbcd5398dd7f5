#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/control.h"

namespace {

std::vector<std::string>& unloadSteps() {
    static std::vector<std::string> steps;
    return steps;
}
void hear(const char* step) { unloadSteps().emplace_back(step); }

// Keeps the system libraries loaded that do not free what they made when they are unloaded (JACK's client
// library and the OpenMP runtime it pulls in), so that unloading the module unloads only what is ours.
// Not every library can be kept: one that has bound a symbol to the module would keep the module too.
void pinLeakyLibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names)
        if (name.find("libjack.so") != std::string::npos || name.find("libgomp.so") != std::string::npos)
            dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

TEST(PlindorModule, BuildsItsObjectsInOrderAndTearsThemDownInReverse) {
    const std::vector<std::string> order = {"spare device and track", "file song", "recomposer reader",
                                            "file factories", "application", "play songs",
                                            "play factories", "record song", "record factories"};
    void* module = dlopen(PLINDOR_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module) << dlerror();
    pinLeakyLibraries();
    auto loadTrace = reinterpret_cast<const char* (*)()>(dlsym(module, "PlindorModuleTrace"));
    auto setHook = reinterpret_cast<void (*)(void (*)(const char*))>(dlsym(module, "PlindorSetTraceHook"));
    ASSERT_TRUE(loadTrace && setHook);
    EXPECT_EQ(splitLines(loadTrace()), order);
    auto canUnload = reinterpret_cast<platform::com::DllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
    ASSERT_TRUE(canUnload);
    EXPECT_EQ(canUnload(), platform::com::S_OK);
    setHook(&hear);
    ASSERT_EQ(dlclose(module), 0);
    const std::vector<std::string> reverse(order.rbegin(), order.rend());
    EXPECT_EQ(unloadSteps(), reverse);
}

}  // namespace
