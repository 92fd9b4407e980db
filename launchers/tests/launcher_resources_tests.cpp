// The launchers' resource script as the build compiles it into them: the manifest's two
// assembly identities field by field, and an icon group whose every image is there.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string ResourceBytes(LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(nullptr, name, type);
    if (!found)
        return "";
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    return std::string(data, SizeofResource(nullptr, found));
}

using Attributes = std::map<std::string, std::string>;

// Every <assemblyIdentity .../> of the manifest in order, with its attributes.
std::vector<Attributes> AssemblyIdentities(const std::string& manifest) {
    std::vector<Attributes> identities;
    const std::regex element("<assemblyIdentity([^>]*)/>");
    const std::regex attribute("([A-Za-z]+)=\"([^\"]*)\"");
    for (std::sregex_iterator e(manifest.begin(), manifest.end(), element), end; e != end; ++e) {
        Attributes attributes;
        std::string text = (*e)[1];
        for (std::sregex_iterator a(text.begin(), text.end(), attribute); a != end; ++a)
            attributes[(*a)[1]] = (*a)[2];
        identities.push_back(attributes);
    }
    return identities;
}

unsigned Little(const std::string& bytes, size_t at, size_t size) {
    unsigned value = 0;
    for (size_t i = size; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

TEST(LauncherResources, ManifestNamesTheLauncherAndDependsOnCommonControlsSix) {
    std::string manifest = ResourceBytes(MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty()) << "no manifest 1";
    auto identities = AssemblyIdentities(manifest);
    ASSERT_EQ(identities.size(), 2u) << manifest;
    EXPECT_EQ(identities[0], (Attributes{{"name", "UlmanorSoftware.Vornat.Launcher"},
                                         {"version", "1.0.0.0"},
                                         {"processorArchitecture", "X86"},
                                         {"type", "win32"}}));
    EXPECT_EQ(identities[1], (Attributes{{"name", "Microsoft.Windows.Common-Controls"},
                                         {"version", "6.0.0.0"},
                                         {"processorArchitecture", "X86"},
                                         {"publicKeyToken", "6595b64144ccf1df"},
                                         {"language", "*"},
                                         {"type", "win32"}}));
    EXPECT_NE(manifest.find("<description>Installation utility</description>"), std::string::npos);
    size_t dependency = manifest.find("<dependentAssembly>");
    ASSERT_NE(dependency, std::string::npos);
    EXPECT_GT(manifest.find("Microsoft.Windows.Common-Controls"), dependency);
    EXPECT_LT(manifest.find("UlmanorSoftware.Vornat.Launcher"), dependency);
}

TEST(LauncherResources, EveryImageOfTheIconGroupIsAnIconOfItsSize) {
    HRSRC group = FindResourceA(nullptr, MAKEINTRESOURCEA(100), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    std::string directory = ResourceBytes(MAKEINTRESOURCEA(100), RT_GROUP_ICON);
    ASSERT_GE(directory.size(), 6u);
    EXPECT_EQ(Little(directory, 2, 2), 1u); // icons, not cursors
    unsigned count = Little(directory, 4, 2);
    ASSERT_GT(count, 0u);
    ASSERT_EQ(directory.size(), 6 + 14 * count);
    for (unsigned i = 0; i < count; ++i) {
        size_t entry = 6 + 14 * i;
        unsigned side = Little(directory, entry, 1);
        unsigned id = Little(directory, entry + 12, 2);
        SCOPED_TRACE("icon " + std::to_string(id));
        std::string image = ResourceBytes(MAKEINTRESOURCEA(id), RT_ICON);
        ASSERT_EQ(image.size(), Little(directory, entry + 8, 4));
        ASSERT_GE(image.size(), 40u);
        EXPECT_EQ(Little(image, 4, 4), side == 0 ? 256 : side);       // width of its bitmap
        EXPECT_EQ(Little(image, 8, 4), 2 * (side == 0 ? 256 : side)); // image and mask
    }
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(100)), nullptr);
}
