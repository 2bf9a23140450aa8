#include "module/UserForms.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <stdexcept>

namespace {

// A form whose creation handler records what it saw of the host.
class ProbeForm : public TUserForm
{
public:
    explicit ProbeForm(QWidget *owner, QStringList *log) : TUserForm(owner)
    {
        OnCreate = [this, log](QObject *sender) {
            log->append(QStringLiteral("form"));
            sawServices = bool(GetInc);
            this->sender = sender;
        };
    }
    bool sawServices = false;
    QObject *sender = nullptr;
};

int fortyTwo(void *) { return 42; }

struct MainFormCase
{
    const char *name;
    bool hasMainForm;
    bool isMdiFrame;
    bool hasHandler;
    bool hostRuns;
};

class DoCreateProtocol : public ::testing::TestWithParam<MainFormCase> {};

} // namespace

TEST_P(DoCreateProtocol, HostFirstThenTheFormsOwnHandler)
{
    const MainFormCase c = GetParam();
    QWidget main;
    QStringList log;
    std::function<void(QObject *)> handler;
    if (c.hasHandler)
        handler = [&log](QObject *sender) {
            log.append(QStringLiteral("host"));
            static_cast<TUserForm *>(sender)->GetInc = TCallback<int>{&fortyTwo, nullptr};
        };
    SetApplicationMainForm(c.hasMainForm ? &main : nullptr, c.isMdiFrame, handler);

    ProbeForm *form = CreateUserForm<ProbeForm>(nullptr, &log);
    const QStringList expected = c.hostRuns ? QStringList{QStringLiteral("host"), QStringLiteral("form")}
                                            : QStringList{QStringLiteral("form")};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(form->sawServices, c.hostRuns);
    EXPECT_EQ(form->sender, form);
    if (c.hostRuns)
        EXPECT_EQ(form->GetInc(), 42);
    delete form;
    ClearApplicationMainForm();
}

INSTANTIATE_TEST_SUITE_P(MainForms, DoCreateProtocol, ::testing::Values(
    MainFormCase{"NoMainForm", false, true, true, false},
    MainFormCase{"NotMdiFrame", true, false, true, false},
    MainFormCase{"NoHandler", true, true, false, false},
    MainFormCase{"MdiFrameWithHandler", true, true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DoCreate, HostErrorStillRunsTheFormHandlerThenPropagates)
{
    QWidget main;
    QStringList log;
    SetApplicationMainForm(&main, true, [](QObject *) { throw std::runtime_error("host failed"); });
    ProbeForm form(nullptr, &log);
    EXPECT_THROW(form.DoCreate(), std::runtime_error);
    EXPECT_EQ(log, QStringList{QStringLiteral("form")});
    ClearApplicationMainForm();
}

TEST(DoCreate, CreationErrorGoesThroughTheHook)
{
    TUserForm form;
    form.OnCreate = [](QObject *) { throw std::runtime_error("creation failed"); };

    EXPECT_THROW(form.DoCreate(), std::runtime_error); // no hook: re-raised

    int hookCalls = 0;
    SetCreateExceptionHook([&hookCalls](std::exception_ptr) { ++hookCalls; return true; });
    EXPECT_NO_THROW(form.DoCreate());
    EXPECT_EQ(hookCalls, 1);

    SetCreateExceptionHook([](std::exception_ptr) { return false; });
    EXPECT_THROW(form.DoCreate(), std::runtime_error);
    SetCreateExceptionHook(nullptr);
}

TEST(UserForm, BaseCommandsDoNothingAndVersionIsSix)
{
    TUserForm form;
    EXPECT_EQ(form.Version(), 6);
    for (int command = tbOpen; command <= tbUserButton; ++command)
        EXPECT_NO_THROW(form.RunCommand(TUserToolBar(command)));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("UserForm"));
    EXPECT_EQ(form.result(), 0);
}

TEST(UserForm, EnumerationsKeepTheirValues)
{
    EXPECT_EQ(int(tbOpen), 0);
    EXPECT_EQ(int(tbFont), 10);
    EXPECT_EQ(int(tbUserButton), 11);
    EXPECT_EQ(int(ucEnableFore), 0);
    EXPECT_EQ(int(ucGridBack), 10);
}
