/*
 * Loads the built module and plays the host's part in menu registration. The wrappers resolve an
 * entry point by name and pass it callbacks paired with a context pointer, through which the
 * static functions find their recorder again. Node callbacks return text that the module builds
 * into later item definitions, so the tests vary that text: echoed, empty, or held in a reused
 * buffer. The exact order of calls is part of what is checked.
 */
#include "module/UserForms.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

// The exports are called through the real library, as the host calls them.
namespace {

// Owns one dlopen handle. Resolved functions may be called only while the handle is open, so the
// wrappers keep theirs in static objects that last until the program ends.
struct ModuleLibrary
{
    void *handle = dlopen(TARNWICK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ~ModuleLibrary() { if (handle) dlclose(handle); }
    template<typename F>
    F resolve(const char *name) const { return reinterpret_cast<F>(dlsym(handle, name)); }
};

void InvokeInterfaceV10(TAddMenuItem item, TAddMenuNode node)
{
    static ModuleLibrary library;
    auto invoke = library.resolve<void (*)(TAddMenuItem, TAddMenuNode)>("InvokeInterfaceV10");
    // ASSERT_NE returns from the enclosing function, which must therefore return void.
    // DataMaintenance returns bool, so there an unresolved name comes out as false.
    ASSERT_NE(invoke, nullptr) << dlerror();
    invoke(item, node);
}

bool DataMaintenance(void *argument)
{
    static ModuleLibrary library;
    auto maintenance = library.resolve<bool (*)(void *)>("DataMaintenance");
    return maintenance && maintenance(argument);
}

// Records the registration as one list of calls, so the interleaving is checked too.
struct MenuRecorder
{
    bool echo = true;
    std::vector<std::string> calls;
    std::string returned;

    static const char *node(void *context, const char *key, const char *caption)
    {
        auto *self = static_cast<MenuRecorder *>(context);
        self->calls.push_back(std::string("Node ") + key + " " + caption);
        // The recorder owns the returned text, because the pointer handed out must outlive this
        // call. It is valid until the next node call overwrites the string.
        self->returned = self->echo ? caption : "";
        return self->returned.c_str();
    }
    static void item(void *context, const char *definition)
    {
        static_cast<MenuRecorder *>(context)->calls.push_back(std::string("Item ") + definition);
    }
    void run()
    {
        InvokeInterfaceV10(TAddMenuItem{&MenuRecorder::item, this}, TAddMenuNode{&MenuRecorder::node, this});
    }
};

} // namespace

TEST(MenuRegistration, EchoingHostReceivesTheWholeSequence)
{
    MenuRecorder recorder;
    recorder.run();
    const std::vector<std::string> expected = {
        "Node MenuTitle 预算",
        "Node Code 编码",
        "Node FiscalFend 财政供养方式",
        "Item 预算|编码|财政供养方式=FiscalFendForm",
        "Node BudgetDept 预算归口部门",
        "Item 预算|编码|预算归口部门=BudgetDeptForm",
        "Node BudgetProject 资金来源",
        "Item 预算|编码|资金来源=OriginEditForm",
        "Item 预算|编码|-",
        "Node Organise 组织机构",
        "Item 预算|编码|组织机构=OrganiseForm|Inc",
        "Node BudgetItem 预算支出科目",
        "Item 预算|编码|预算支出科目=BudgetItemForm|Item",
        "Node BudgetProject 预算项目",
        "Item 预算|编码|预算项目=BudgetProjectForm",
        "Item 预算|-",
        "Node MoneyBudget 财政拨款预算表",
        "Item 预算|财政拨款预算表=MoneyBudgetForm|Currency",
        "Node RollOver 从上年结转",
        "Item 预算|从上年结转=RollOverForm",
        "Node BudgetHistory 修改记录",
        "Item 预算|修改记录=BudgetHistoryForm|Query",
        "Item 预算|-",
        "Node BudgetTotal 财政拨款预算按科目汇总表",
        "Item 预算|财政拨款预算按科目汇总表=BudgetTotalForm|Query",
        "Node OrganiseTotal 财政拨款预算按部门汇总表",
        "Item 预算|财政拨款预算按部门汇总表=OrganiseTotalForm|Query",
        "Node ProjectContrast 与上年项目预决算对比表",
        "Item 预算|与上年项目预决算对比表=ProjectContrastForm|Query",
        "Node BudgetSet 预算编制设置",
        "Item %SystemSetup%|预算编制设置=BudgetSetForm",
    };
    EXPECT_EQ(recorder.calls, expected);

    // Nothing is remembered: a second registration repeats the same calls.
    recorder.calls.clear();
    // The same loaded library serves both runs, so state kept from the first would show here as
    // missing or changed calls.
    recorder.run();
    EXPECT_EQ(recorder.calls, expected);
}

TEST(MenuRegistration, EmptyElementsAreKept)
{
    MenuRecorder recorder;
    // Each node call now answers with an empty string, but the separators between path elements
    // must stay.
    recorder.echo = false;
    recorder.run();
    // 15 node calls and 16 items. It is an assertion because the indexes below reach up to 30.
    ASSERT_EQ(recorder.calls.size(), 31u);
    // Two empty elements and an empty caption leave both bars: "预算|编码|财政供养方式=FiscalFendForm"
    // becomes "||=FiscalFendForm".
    EXPECT_EQ(recorder.calls[3], "Item ||=FiscalFendForm");
    EXPECT_EQ(recorder.calls[8], "Item ||-");
    EXPECT_EQ(recorder.calls[15], "Item |-");
    // The %SystemSetup% element does not come from a node call, so it remains when the answers are
    // empty.
    EXPECT_EQ(recorder.calls[30], "Item %SystemSetup%|=BudgetSetForm");
}

TEST(MenuRegistration, HostTextIsCopiedAtOnce)
{
    // A host that reuses one buffer for every returned text must not change earlier elements.
    struct Reusing
    {
        char buffer[64];
        std::vector<std::string> items;
        static const char *node(void *c, const char *key, const char *)
        {
            auto *self = static_cast<Reusing *>(c);
            // Answers with the key instead of the caption, so each item shows which node call
            // supplied each element.
            std::snprintf(self->buffer, sizeof self->buffer, "%s", key);
            return self->buffer;
        }
        static void item(void *c, const char *definition) { static_cast<Reusing *>(c)->items.push_back(definition); }
    } host;
    InvokeInterfaceV10(TAddMenuItem{&Reusing::item, &host}, TAddMenuNode{&Reusing::node, &host});
    ASSERT_EQ(host.items.size(), 16u);
    // Had the module kept pointers, all three elements would read FiscalFend, the last key written
    // to the buffer.
    EXPECT_EQ(host.items[0], "MenuTitle|Code|FiscalFend=FiscalFendForm");
    EXPECT_EQ(host.items[9], "MenuTitle|RollOver=RollOverForm");
    EXPECT_EQ(host.items[10], "MenuTitle|BudgetHistory=BudgetHistoryForm|Query");
    EXPECT_EQ(host.items[15], "%SystemSetup%|BudgetSet=BudgetSetForm");
}

TEST(DataMaintenance, TrueForAnyArgument)
{
    int anything = 0;
    EXPECT_TRUE(DataMaintenance(nullptr));
    EXPECT_TRUE(DataMaintenance(&anything));
    // This address points to no object, so the call passes only if the argument is not read
    // through.
    EXPECT_TRUE(DataMaintenance(reinterpret_cast<void *>(0x1234)));
}
