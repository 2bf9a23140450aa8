/*
 * Follows a user form from creation to closing. The creation tests register a main form and a host
 * handler, create a form, and read a shared log to see who ran and where an exception went. The
 * closing tests use a form with a grid over rows in memory, while a scripted dialog service
 * answers the question and keeps its text. Main form, exception hook and dialog service are set
 * outside the form, so the tests that set them clear them again.
 */
#include "module/UserForms.h"

#include "platform/data/MemDataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Dialogs.h"
#include "tests/support/GridDriver.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>

#include <QWidget>

#include <stdexcept>

namespace {

// A form whose creation handler records what it saw of the host.
class ProbeForm : public TUserForm
{
public:
    // Only stores the handler; it runs later, when DoCreate is called on the finished form.
    explicit ProbeForm(QWidget *owner, QStringList *log) : TUserForm(owner)
    {
        OnCreate = [this, log](QObject *sender) {
            log->append(QStringLiteral("form"));
            // GetInc is set by the host's handler, so it tests true here only if the host ran
            // before the form.
            sawServices = bool(GetInc);
            this->sender = sender;
        };
    }
    bool sawServices = false;
    QObject *sender = nullptr;
};

int fortyTwo(void *) { return 42; }

// The first three flags are the conditions, and hostRuns is the expected result: the host's
// handler runs only when all three hold.
struct MainFormCase
{
    const char *name;
    bool hasMainForm;
    bool isMdiFrame;
    bool hasHandler;
    bool hostRuns;
};

// Without this gtest prints the case's bytes, padding and all.
void PrintTo(const MainFormCase &c, std::ostream *out)
{
    *out << c.name;
}

class DoCreateProtocol : public ::testing::TestWithParam<MainFormCase> {};

} // namespace

TEST_P(DoCreateProtocol, HostFirstThenTheFormsOwnHandler)
{
    const MainFormCase c = GetParam();
    QWidget main;
    QStringList log;
    // Stays empty in the NoHandler case, which is how a host without a handler is registered.
    std::function<void(QObject *)> handler;
    if (c.hasHandler)
        handler = [&log](QObject *sender) {
            log.append(QStringLiteral("host"));
            // The cast relies on the new form being passed as the sender.
            static_cast<TUserForm *>(sender)->GetInc = TCallback<int>{&fortyTwo, nullptr};
        };
    SetApplicationMainForm(c.hasMainForm ? &main : nullptr, c.isMdiFrame, handler);

    // Creation has run by the time this returns, so the log can be read at once.
    ProbeForm *form = CreateUserForm<ProbeForm>(nullptr, &log);
    const QStringList expected = c.hostRuns ? QStringList{QStringLiteral("host"), QStringLiteral("form")}
                                            : QStringList{QStringLiteral("form")};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(form->sawServices, c.hostRuns);
    EXPECT_EQ(form->sender, form);
    // GetInc holds a callback only if the host's handler set one, so it is called in that case
    // alone.
    if (c.hostRuns)
        EXPECT_EQ(form->GetInc(), 42);
    // The form was created without an owner, so the test deletes it. The registration is cleared
    // before main, a local it may point to, goes away.
    delete form;
    ClearApplicationMainForm();
}

// The first three cases each take away one condition, and the last has them all. The names become
// part of the test names.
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
    // The failing handler writes nothing to the log, so "form" alone shows that the form's own
    // handler ran although the host's had thrown.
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
    // A hook that returns true has dealt with the exception, and DoCreate returns normally. One
    // that returns false, as below, lets it go on to the caller.
    SetCreateExceptionHook([&hookCalls](std::exception_ptr) { ++hookCalls; return true; });
    EXPECT_NO_THROW(form.DoCreate());
    EXPECT_EQ(hookCalls, 1);

    SetCreateExceptionHook([](std::exception_ptr) { return false; });
    EXPECT_THROW(form.DoCreate(), std::runtime_error);
    // Later tests expect to start without a hook.
    SetCreateExceptionHook(nullptr);
}

TEST(UserForm, BaseCommandsDoNothingAndVersionIsSix)
{
    TUserForm form;
    EXPECT_EQ(form.Version(), 6);
    // Steps through the commands as consecutive integers, 0 for tbOpen to 11 for tbUserButton.
    for (int command = tbOpen; command <= tbUserButton; ++command)
        EXPECT_NO_THROW(form.RunCommand(TUserToolBar(command)));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("UserForm"));
    EXPECT_EQ(form.result(), 0);
}

// A value inserted or moved ahead of one of these names shifts its number and fails here.
TEST(UserForm, EnumerationsKeepTheirValues)
{
    EXPECT_EQ(int(tbOpen), 0);
    EXPECT_EQ(int(tbFont), 10);
    EXPECT_EQ(int(tbUserButton), 11);
    EXPECT_EQ(int(ucEnableFore), 0);
    EXPECT_EQ(int(ucGridBack), 10);
}

namespace {

// Answers the close question from a script and records what was asked.
class CloseScript : public DialogService
{
public:
    // Used up from the front, one for each message shown.
    std::deque<QMessageBox::StandardButton> answers;
    QStringList texts;
    QMessageBox::StandardButtons lastButtons;

    QMessageBox::StandardButton message(QWidget *, const QString &text, const QString &,
                                        QMessageBox::StandardButtons buttons, QMessageBox::Icon) override
    {
        texts.append(text);
        lastButtons = buttons;
        // With the script used up a message is answered Ok, which suits a plain notice such as the
        // refusal text that follows a Save.
        if (answers.empty())
            return QMessageBox::Ok;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int runModal(QDialog *) override { return QDialog::Rejected; }
};

// A form with one grid over rows kept in memory; posts may be refused.
class GridForm : public TUserForm
{
public:
    GridForm()
    {
        // The field must be defined before createDataSet builds the rows from the definitions.
        rows.addFieldDef(QStringLiteral("Name"), FieldType::String, 20);
        rows.createDataSet();
        // Throwing here refuses the post. A name is added to posted only when the row is let
        // through.
        rows.beforePost = [this](DataSet &d) {
            if (refuse)
                throw DataError(QStringLiteral("名称已存在"));
            posted << d.fieldByName(QStringLiteral("Name")).asString();
        };
        grid = new DataGrid(this);
        grid->setDataSet(&rows);
        grid->addColumn(QStringLiteral("Name"));
    }
    MemDataSet rows;
    DataGrid *grid;
    bool refuse = false;
    QStringList posted;
};

class CloseQueryTest : public ::testing::Test
{
protected:
    // The script is installed once it is constructed and taken out in the destructor's body, while
    // it still exists.
    CloseQueryTest() { DialogService::install(&script); }
    ~CloseQueryTest() override { DialogService::install(nullptr); }

    // Writes to the data set directly, without a cell editor, and leaves the new row unposted in
    // the Insert state.
    void typeRow(const QString &name)
    {
        form.rows.append();
        form.rows.fieldByName(QStringLiteral("Name")).setValue(name);
    }

    CloseScript script;
    GridForm form;
};

} // namespace

// The second close happens with a row in the Insert state, so the state alone must not bring up
// the question.
TEST_F(CloseQueryTest, NothingTypedClosesWithoutAQuestion)
{
    form.show();
    EXPECT_TRUE(form.close());
    form.show();
    form.rows.append(); // an empty new row holds nothing to lose
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(script.texts.isEmpty());
}

TEST_F(CloseQueryTest, CancelKeepsTheFormAndTheRowBeingTyped)
{
    form.show();
    typeRow(QStringLiteral("甲"));
    script.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(script.texts, QStringList{QStringLiteral("保存修改吗?")});
    EXPECT_EQ(script.lastButtons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Cancel must neither post nor drop the row: it is still being inserted, with its text.
    EXPECT_EQ(form.rows.state(), DataSet::State::Insert);
    EXPECT_EQ(form.rows.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("甲"));
}

TEST_F(CloseQueryTest, SaveStoresTheRowAndDiscardDropsIt)
{
    form.show();
    typeRow(QStringLiteral("甲"));
    script.answers = {QMessageBox::Save};
    EXPECT_TRUE(form.close());
    EXPECT_EQ(form.posted, QStringList{QStringLiteral("甲")});
    EXPECT_EQ(form.rows.recordCount(), 1);

    form.show();
    // The second half changes a stored row. Discard must bring back 甲 in place of 乙, and posted
    // stays at one entry because nothing more was saved.
    form.rows.edit();
    form.rows.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("乙"));
    script.answers = {QMessageBox::Discard};
    EXPECT_TRUE(form.close());
    EXPECT_EQ(form.rows.state(), DataSet::State::Browse);
    EXPECT_EQ(form.rows.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("甲"));
    EXPECT_EQ(form.posted.size(), 1);
}

TEST_F(CloseQueryTest, ARefusedSaveSaysWhyOnceAndKeepsTheForm)
{
    form.show();
    typeRow(QStringLiteral("甲"));
    form.refuse = true;
    script.answers = {QMessageBox::Save};
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    // Comparing the whole list also catches a reason shown twice. The second message finds the
    // script empty and is answered Ok.
    EXPECT_EQ(script.texts, (QStringList{QStringLiteral("保存修改吗?"), QStringLiteral("名称已存在")}));
    EXPECT_EQ(form.rows.state(), DataSet::State::Insert);
    EXPECT_EQ(form.rows.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("甲"));
}

TEST_F(CloseQueryTest, TextStillInACellEditorCountsAsTyped)
{
    form.show();
    form.rows.append();
    form.grid->setSelectedField(QStringLiteral("Name"));
    GridDriver(form.grid).type(QStringLiteral("丙"));
    // Makes sure that the text is still in the editor and the editor open; otherwise this would
    // only repeat the test that writes straight to the data set.
    ASSERT_TRUE(form.grid->isEditing());
    script.answers = {QMessageBox::Save};
    EXPECT_TRUE(form.close());
    EXPECT_EQ(form.posted, QStringList{QStringLiteral("丙")});
}
