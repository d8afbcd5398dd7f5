/*
 * Exercises identifiers, dispatch tables, class registration and event delivery through their
 * public calls. The dispatch part binds a small Sample type to a table, then calls it by id with
 * variants and checks the result, the error code and the effect on the object. The registry tests
 * run against a scratch data folder, one usable and one that cannot be created. The event test
 * fires ids from a bare control at two sinks, one of which disconnects itself while it is being
 * called.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/com/com_module.h"
#include "platform/com/com_registry.h"
#include "platform/com/control.h"
#include "platform/com/dispatch.h"
#include "platform/testing/scoped_data_dir.h"
#include "platform/testing/scratch_dir.h"

namespace com = platform::com;

TEST(Guid, ParsesAndFormatsTheRegistryForm) {
    constexpr auto g = com::guidOf("{ABD5AE91-2DDD-423C-BCFE-6E85B1740C98}");
    EXPECT_EQ(com::toString(g), "{ABD5AE91-2DDD-423C-BCFE-6E85B1740C98}");
    // Lower-case digits parse to the same bytes; the case is not kept, so formatting gives
    // capitals for either spelling.
    EXPECT_EQ(com::parseGuid("{abd5ae91-2ddd-423c-bcfe-6e85b1740c98}"), g);
    // The text without braces (36 characters) and the one a digit short (37) fail the length
    // check. The last two have the right length and braces, so they reach the parsing loop: G is
    // refused as a digit, + because index 9 must hold a dash.
    for (const char* bad : {"", "ABD5AE91-2DDD-423C-BCFE-6E85B1740C98", "{ABD5AE91-2DDD-423C-BCFE-6E85B1740C9}",
                            "{ABD5AE91-2DDD-423C-BCFE-6E85B1740C9G}", "{ABD5AE91+2DDD-423C-BCFE-6E85B1740C98}"})
        EXPECT_FALSE(com::parseGuid(bad)) << bad;
}

namespace {

constexpr com::Method<1, std::int16_t, std::int16_t, std::string> kName{"Name"};
constexpr com::Method<2, void, std::int32_t*> kOut{"Out"};
constexpr com::Method<3, void> kFail{"Fail"};
// The false keeps this member out of the table's info() while its id can still be invoked.
constexpr com::Method<4, std::int32_t> kHidden{"Hidden", false};
constexpr com::Property<5, std::int16_t> kValue{"Value"};

struct Sample {
    // The sum is computed as int and narrowed back: 2 with "abc" gives 2 + 3 = 5.
    std::int16_t Name(std::int16_t n, std::string s) { return static_cast<std::int16_t>(n + static_cast<int>(s.size())); }
    void Out(std::int32_t* p) {
        if (p) *p = 42;
    }
    void Fail() { throw com::DispatchException("out of range"); }
    std::int32_t Hidden() { return 7; }
    // Counts notifications, so the test can tell that a put through the table reports the change
    // and a get does not.
    void OnPropertyChanged(com::DISPID) { ++changes; }
    std::int16_t value = 3;
    int changes = 0;
};

// Built on the first call and shared afterwards. It holds no Sample: the object is passed to each
// invoke, so state does not carry over between tests.
const com::DispatchTable<Sample>& table() {
    static const auto t = [] {
        com::DispatchTable<Sample> d("Sample");
        d.method(kName, &Sample::Name)
            .method(kOut, &Sample::Out)
            .method(kFail, &Sample::Fail)
            .method(kHidden, &Sample::Hidden)
            .property(kValue, &Sample::value);
        return d;
    }();
    return t;
}

}  // namespace

TEST(DispatchTable, CallsCheckIdCountAndTypes) {
    Sample s;
    com::Variant r;
    com::ExcepInfo excep;
    // The C++ type picks the variant alternative, so the int16_t is spelled out; an int32_t here
    // would be refused as a type mismatch.
    const std::vector<com::Variant> good{std::int16_t{2}, std::string("abc")};
    EXPECT_EQ(table().invoke(s, 1, com::InvokeKind::Method, good, r, &excep), com::S_OK);
    EXPECT_EQ(std::get<std::int16_t>(r), 5);

    struct Case {
        const char* name;
        com::DISPID id;
        std::vector<com::Variant> args;
        com::HRESULT expected;
    };
    const std::vector<Case> cases = {
        {"one too few", 1, {std::int16_t{2}}, com::DISP_E_BADPARAMCOUNT},
        {"long for short", 1, {std::int32_t{2}, std::string("abc")}, com::DISP_E_TYPEMISMATCH},
        {"long for string", 1, {std::int16_t{2}, std::int32_t{1}}, com::DISP_E_TYPEMISMATCH},
        {"unknown id", 40, {}, com::DISP_E_MEMBERNOTFOUND},
        {"throws", 3, {}, com::DISP_E_EXCEPTION},
        {"hidden reachable", 4, {}, com::S_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(table().invoke(s, c.id, com::InvokeKind::Method, c.args, r, &excep), c.expected) << c.name;
    // The successful call after the throwing one was given the same excep, so this also checks
    // that success leaves the earlier description in place.
    EXPECT_EQ(excep.description, "out of range");

    std::int32_t out = 0;
    // The pointer itself is the argument (a LongRef), and the method writes its result through it
    // into out.
    EXPECT_EQ(table().invoke(s, 2, com::InvokeKind::Method, std::vector<com::Variant>{&out}, r, nullptr), com::S_OK);
    EXPECT_EQ(out, 42);

    EXPECT_EQ(table().invoke(s, 5, com::InvokeKind::PropertyGet, {}, r, nullptr), com::S_OK);
    EXPECT_EQ(std::get<std::int16_t>(r), 3);
    // A put takes the new value as its single argument; it must both store 9 and notify the object
    // once.
    EXPECT_EQ(table().invoke(s, 5, com::InvokeKind::PropertyPut, std::vector<com::Variant>{std::int16_t{9}}, r, nullptr),
              com::S_OK);
    EXPECT_EQ(s.value, 9);
    EXPECT_EQ(s.changes, 1);

    EXPECT_TRUE(table().info().find("Name"));
    EXPECT_FALSE(table().info().find("Hidden")) << "an unlisted member is reachable, not named";
}

namespace {
using platform::testing::ScopedDataDir;

std::filesystem::path freshDir(const char* name) {
    return platform::testing::freshScratchDir("partivona_com", name);
}
}  // namespace

TEST(ComRegistry, RegistersLooksUpAndRemovesAClass) {
    ScopedDataDir data(freshDir("registry").string());
    constexpr auto clsid = com::guidOf("{00000000-0000-0000-0000-000000000001}");
    com::ClassRegistration r;
    r.clsid = clsid;
    r.progId = "Sample.1";
    r.typeName = "Sample Control";
    r.modulePath = "/nowhere/libsample.so";
    r.miscStatus = 0x20191;
    ASSERT_TRUE(com::RegisterClass(r));
    EXPECT_EQ(com::ModuleOfClass(clsid), "/nowhere/libsample.so");
    // The number reads back as decimal text, here "131473".
    EXPECT_EQ(com::ClassValue(clsid, "MiscStatus"), std::to_string(0x20191));
    std::unique_ptr<com::ComObject> object;
    com::ComContext context;
    // The class is found but its module path leads nowhere. After UnregisterClass the same call
    // must fail earlier, with REGDB_E_CLASSNOTREG, so the two codes tell a missing module from a
    // missing class.
    EXPECT_EQ(context.CreateInstance(clsid, nullptr, object), com::CO_E_DLLNOTFOUND) << "module cannot be loaded";
    ASSERT_TRUE(com::UnregisterClass(clsid));
    EXPECT_FALSE(com::ModuleOfClass(clsid));
    EXPECT_EQ(context.CreateInstance(clsid, nullptr, object), com::REGDB_E_CLASSNOTREG);
}

TEST(ComRegistry, FailsWhereTheDataFolderCannotBeMade) {
    const auto dir = freshDir("blocked");
    // The temporary stream closes at the end of the statement, leaving a regular file where the
    // data path needs a folder. No folder can be created beneath it, whatever the user's
    // permissions.
    std::ofstream(dir / "file") << "x";
    ScopedDataDir data((dir / "file" / "sub").string());
    EXPECT_EQ(com::registryDir(), "");
    EXPECT_FALSE(com::RegisterTypeLib({com::Guid{}, "Lib", 1, 0, "/x.so"}));
    EXPECT_FALSE(com::RegisterClass(com::ClassRegistration{}));
}

namespace {
// Records ids in arrival order and can disconnect itself from inside the handler. The id is stored
// before Unadvise, so the event that triggers the disconnect is still recorded.
class CountingSink : public com::EventSink {
public:
    void OnEvent(com::DISPID id, std::span<const com::Variant>) override {
        ids.push_back(id);
        if (control && unadviseOnEvent) control->Unadvise(this);
    }
    std::vector<com::DISPID> ids;
    // Not owned; it must be set before firing for unadviseOnEvent to have an effect.
    com::Control* control = nullptr;
    bool unadviseOnEvent = false;
};

// The least a Control needs to be instantiated, with one empty info_ serving as both descriptions;
// fire() raises an event without arguments.
class Firing : public com::Control {
public:
    com::HRESULT Invoke(com::DISPID, com::InvokeKind, std::span<const com::Variant>, com::Variant&, com::ExcepInfo*) override {
        return com::S_OK;
    }
    const com::InterfaceInfo& DispatchInfo() const override { return info_; }
    const com::InterfaceInfo& EventInfo() const override { return info_; }
    void OnDraw(CDC&, int, int, int, int) override {}
    std::uint32_t MiscStatus() const override { return 0; }
    void fire(com::DISPID id) { FireEvent(id, {}); }

private:
    com::InterfaceInfo info_;
};
}  // namespace

TEST(EventSinks, HearEventsUntilDisconnectedEvenFromTheirOwnHandler) {
    Firing control;
    CountingSink a, b;
    b.control = &control;
    b.unadviseOnEvent = true;
    control.Advise(&a);
    control.Advise(&a);  // once only
    control.Advise(&b);
    control.fire(1);
    control.fire(2);
    // Had the second Advise added a again, this would be 1, 1, 2, 2. It also shows that b's
    // removal during the first event did not cost a the second.
    EXPECT_EQ(a.ids, (std::vector<com::DISPID>{1, 2}));
    EXPECT_EQ(b.ids, (std::vector<com::DISPID>{1}));
}
