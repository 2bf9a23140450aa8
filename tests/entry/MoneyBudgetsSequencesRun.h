/*
 * Carries out the steps of a random sequence on a real budget window and repeats each one on a
 * model, so that any difference shows up right after the step that caused it. Control enters
 * through step(), which hands over to one method per kind of step and then compares the whole
 * window with the model. Two pieces of state carry the expectation: what the window must show,
 * changed by the typing steps, and what the database must hold, changed when the model saves.
 * Loads, saves and closings also compare the real tables with that second state. A returned text
 * describes the first mismatch and an empty one means agreement.
 */
#pragma once

// One run of the sequence test: the window, driven as a clerk drives it, beside the model
// of what it must show and of what the database must hold. Included by
// MoneyBudgetsSequencesTest.cpp only.

#include <QComboBox>
#include <QToolButton>

namespace {

// Lives for one sequence and owns the window. The test, its host and its reference data are
// borrowed and must outlive it.
class MoneyBudgetsSequences::Run
{
public:
    explicit Run(MoneyBudgetsSequences &test) : t(test), ref(test.ref)
    {
        // The starting point for later comparisons of the tables, so the test's rows must be in
        // the database before a run is built.
        stored = Tables::read(t.host.connection());
    }

    QString what; ///< what the last step did, for the printed sequence

    // Returns an empty text on success. A failure of the step itself comes first, then a silent
    // refusal, then the comparison of the window, so the earliest cause is reported.
    QString step(const Step &s)
    {
        // Has to be empty at the start, because typeLineField() appends to it and uses its
        // emptiness to decide on a comma.
        what.clear();
        QString failure;
        switch (s.kind) {
        case Kind::Open: failure = open(s); break;
        case Kind::TypeAmount: typeAmount(s); break;
        case Kind::Explain: explain(s); break;
        case Kind::AppendLine: appendLine(s); break;
        case Kind::TypeLine: typeLine(s); break;
        case Kind::DeleteLine: deleteLine(s); break;
        case Kind::AddItem: addItem(s); break;
        case Kind::Save: failure = save(); break;
        case Kind::Reopen: failure = reopen(s); break;
        case Kind::Settings: settings(s); break;
        }
        if (failure.isEmpty())
            failure = std::exchange(refusedSilently, QString());
        if (failure.isEmpty())
            failure = check();
        return failure;
    }

private:
    MoneyBudgetsSequences &t;
    const Reference &ref;
    std::unique_ptr<TMoneyBudget> form;
    // The model of the window: rows, columns, figures and lines as they should be shown now,
    // together with the rules taken at the load.
    Window w;
    // What the tables should contain. It is replaced by the model's own save and not by rereading
    // the database, otherwise compareStored() would prove nothing.
    Tables stored;
    QString newLinePro; ///< kept by a form across its loads
    // Set by typeAmount(), which has no return value, and taken out by step() so that it cannot
    // fail a later step as well.
    QString refusedSilently;
    QString newLineItemId; ///< emptied by each load, as the form's

    // Asked for at each load. A settings step therefore leaves the model's rules for the open
    // budget alone until the next load.
    Rules rules() const
    {
        Rules r;
        r.noEdit = t.host.deniedRights.contains(QStringLiteral("Edit"));
        r.noAdmin = t.host.deniedRights.contains(QStringLiteral("Admin"));
        r.noOrigin = t.host.deniedRights.contains(QStringLiteral("Origin"));
        r.askAsBudget = t.host.setting(QStringLiteral("Tarnwick.AskAsBudget")) == u"1";
        r.dataLessAsk = t.host.setting(QStringLiteral("Tarnwick.DataLessAsk")) == u"1";
        r.editYear = t.host.setting(QStringLiteral("Tarnwick.EditYear")).toInt();
        r.operatorCode = t.host.operatorCode;
        return r;
    }
    // Compares contents instead of keeping a flag: if the image is back to what it was at the load
    // or last save, nothing is pending.
    bool pending() const { return w.loaded && w.canSave() && w.image() != w.loadedImage; }
    // The common condition for changes to a budget; the rights for single fields are checked on
    // top of it by the callers.
    bool singleEditable() const { return w.loaded && !w.summary && !w.locked && !w.readOnly; }
    // Lines need at least one project to choose and one item column. The loaded test comes first
    // because it guards the use of the form, which does not exist before the first open.
    bool linesShown() const
    {
        return w.loaded && !w.summary && !form->ProIdColumn->keyList().isEmpty() && !w.items.isEmpty();
    }

    /// The question before typed work is replaced or closed, answered by \a answer; the
    /// model follows. Empty, or why it failed.
    QString answerQuestion(quint32 answer, const std::function<bool()> &act, bool *done)
    {
        static const QMessageBox::StandardButton answers[] = {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel};
        // The random number picks the button by its remainder: 3 gives Save, 4 Discard, 5 Cancel.
        const QMessageBox::StandardButton button = answers[answer % 3];
        const bool hadPending = pending();
        // Remembers the count so that just the messages shown during this action are searched, not
        // a question from an earlier step.
        const qsizetype before = t.host.messages.size();
        t.host.messageAnswers = {button};
        *done = act();
        // The action may not have asked at all; a leftover answer would go to some later message.
        t.host.messageAnswers.clear();
        bool asked = false;
        for (qsizetype i = before; i < t.host.messages.size(); ++i)
            asked = asked || t.host.messages[i].text == u"保存修改吗?";
        // Checked in this direction alone: a question without pending work in the model is not
        // reported here.
        if (hadPending && !asked)
            return QStringLiteral("unsaved changes were dropped without a question");
        if (asked) {
            what += QStringLiteral(" (asked: %1)").arg(QLatin1String(button == QMessageBox::Save ? "save" : button == QMessageBox::Discard ? "discard" : "cancel"));
            // Save is the one answer that changes the model here. After Discard the caller
            // replaces the window's model, and after Cancel it keeps it.
            if (button == QMessageBox::Save && w.canSave()) {
                stored = budgetmodel::save(ref, stored, w);
                savedLines();
                w.loadedImage = w.image();
            }
        }
        // Compared whether or not there was a question, so a write after Discard or Cancel is
        // noticed too.
        return compareStored();
    }

    QString open(const Step &s)
    {
        budgetmodel::Choice c;
        // Six remainders out of ten choose a single organisation, the other four a group.
        c.org = QString::fromLatin1(s.a % 10 < 6 ? Organisations[s.b % 6] : Groups[s.b % 3]);
        c.year = s.c % 7 == 0 ? t.year - 1 : t.year;
        const Reference::Organisation *o = ref.organisation(c.org);
        // An id that the reference data does not know is not taken for a group.
        const bool summary = c.org == u"." || (o && o->isClass);
        // Remainder 0 loads both kinds of figures, 1 the requested ones alone and 2 the approved
        // ones alone, so at least one kind is loaded. A summary loads both.
        c.ask = summary || s.d % 3 != 2;
        c.money = summary || s.d % 3 != 1;
        c.expendTo = int(s.d % 3);
        if (!form)
            form = t.create();
        what = QStringLiteral("open %1 %2 %3").arg(c.org).arg(c.year).arg(summary ? QStringLiteral("expand to %1").arg(c.expendTo)
                                                                             : QStringLiteral("ask %1 money %2").arg(c.ask).arg(c.money));
        EntryFixture::Choice fixture;
        fixture.organiseId = c.org;
        fixture.year = c.year;
        fixture.askData = c.ask;
        fixture.budgetData = c.money;
        fixture.expendTo = c.expendTo;
        bool loaded = false;
        // A load starts its progress display at -100; a cancelled question keeps the budget.
        const qsizetype loadsBefore = t.host.progress.count(-100);
        const QString failure = answerQuestion(s.a >> 8, [&] {
            t.open(*form, fixture);
            // Tells answerQuestion() whether the load took place, by a further start of the
            // progress display.
            return t.host.progress.count(-100) > loadsBefore;
        }, &loaded);
        if (!failure.isEmpty())
            return failure;
        // After a cancelled question the model stays as it was, and the check in step() then shows
        // whether the window did too.
        if (loaded) {
            // Built from the tables as they are now, which answerQuestion() has just found equal
            // to the expected ones.
            w = budgetmodel::load(ref, Tables::read(t.host.connection()), c, rules());
            newLineItemId.clear();
            if (w.summary)
                what += w.itemsLevel ? QStringLiteral(" (by item)") : QStringLiteral(" (by organisation)");
        }
        return QString();
    }

    // Enters text by key strokes, as opposed to setting the value, so the grid's own refusals take
    // part. The row counts from zero.
    void typeInto(DataGrid *grid, int row, const QString &field, const QString &text)
    {
        GridDriver driver(grid);
        driver.select(row, field);
        // Typing nothing would not touch the cell. One character typed and removed leaves an
        // opened, empty editor for Tab to commit.
        if (text.isEmpty()) {
            driver.type(QStringLiteral("x"));
            driver.key(Qt::Key_Backspace);
        } else {
            driver.type(text);
        }
        driver.key(Qt::Key_Tab);
        if (grid->editor())
            driver.key(Qt::Key_Escape); // a refused entry: the clerk gives up on it
    }

    /// Mostly a row the clerk may type into, sometimes any (a total, a group, a special project).
    QString rowOf(quint32 r) const
    {
        QStringList ordinary;
        for (const QString &id : w.rowIds)
            if (w.cells.contains(id))
                ordinary << id;
        // One value in four draws from all rows, as does a window without ordinary ones. The
        // remaining bits pick the row: 13 is not divisible by 4, and 13 >> 2 = 3 takes the fourth
        // of five ordinary rows. There must be at least one row.
        const QStringList &from = r % 4 == 0 || ordinary.isEmpty() ? w.rowIds : ordinary;
        return from[int((r >> 2) % quint32(from.size()))];
    }

    // Negative when the window has no column for its own source; callers then leave the balancing
    // out.
    int ownIndex() const { return w.originIndex(w.own); }

    // Types first and then works out what should have happened. Cells that may not be changed are
    // typed into as well, so refusals are tested along with entries.
    void typeAmount(const Step &s)
    {
        if (!w.loaded)
            return;
        form->PageControl->setCurrentWidget(form->BudgetSheet);
        struct Cell { int n; bool ask; };
        QList<Cell> cells;
        // A column may lack its requested or its approved half, depending on what was loaded, so
        // the existing halves are collected before one is drawn.
        for (int n = 0; n < int(form->ItemColumns.size()); ++n) {
            if (form->ItemColumns[n]->AskColumn)
                cells.append({n, true});
            if (form->ItemColumns[n]->MoneyColumn)
                cells.append({n, false});
        }
        if (cells.isEmpty())
            return;
        const QString id = rowOf(s.a);
        const Cell cell = cells[int(s.b % quint32(cells.size()))];
        const QString text = amountText(s.c);
        const QString field = QStringLiteral("%1_%2").arg(cell.ask ? "Ask" : "Money").arg(cell.n);
        what = QStringLiteral("type \"%1\" into %2 %3 (%4)").arg(text, id, field, w.items.value(cell.n).item);
        // Texts shown from here on belong to this entry and can serve as the reason for a refusal.
        const qsizetype statusBefore = t.host.statusTexts.size();
        typeInto(form->BudgetGrid, form->budgetRecNo(id) - 1, field, text);

        bool ok = false;
        Currency entered = typedCurrency(text, &ok);
        // Totals and other rows without cells of their own may not be typed into. Requested and
        // approved figures depend on different rights.
        const bool editable = singleEditable() && w.cells.contains(id) && (cell.ask ? !w.rules.noEdit : !w.rules.noAdmin);
        // A refusal always says why, before Esc takes it away again.
        bool told = false;
        for (qsizetype i = statusBefore; i < t.host.statusTexts.size(); ++i)
            told = told || !t.host.statusTexts[i].isEmpty();
        if ((!ok || !editable) && !told)
            refusedSilently = QStringLiteral("typing \"%1\" into %2 %3 was refused without a word").arg(text, id, field);
        if (!ok || !editable)
            return;
        Figures &f = w.cells[id];
        Currency &value = cell.ask ? f.asks[cell.n] : f.moneys[cell.n];
        // Retyping the same amount must leave the sources and the linked figure alone.
        if (entered == value)
            return;
        // Finds the source that bears the change: the first one equal to the whole approved total,
        // else the own source. With sources 0 and 100 of a total of 100, 20 more goes to the
        // second; with 60 and 40 it goes to the own one. A zero total is left out, as every empty
        // source would match it.
        int target = -1;
        if (!f.money.isZero())
            for (int k = 0; k < f.sources.size() && target < 0; ++k)
                if (f.sources[k] == f.money)
                    target = k;
        if (target < 0)
            target = ownIndex();
        Currency moneyDiff;
        if (cell.ask) {
            // The total moves by the difference, so it must be updated before the old value is
            // overwritten.
            f.ask += entered - value;
            value = entered;
            // The approved figure follows the requested one under the first setting, and under the
            // second just when it would exceed it: 100 approved falls to 80 when the request
            // becomes 80.
            if (w.rules.askAsBudget || (w.rules.dataLessAsk && f.moneys[cell.n] > entered)) {
                moneyDiff = entered - f.moneys[cell.n];
                f.moneys[cell.n] = entered;
            }
        } else {
            // An approved amount above the request is cut to it: 150 typed against a request of
            // 100 becomes 100.
            if (w.rules.dataLessAsk && f.asks[cell.n] < entered)
                entered = f.asks[cell.n];
            moneyDiff = entered - value;
            value = entered;
        }
        // Changed after the search for the bearing source, which compares with the old total.
        f.money += moneyDiff;
        if (target >= 0)
            f.sources[target] += moneyDiff;
    }

    // Types into whatever row was drawn; the model follows for rows with cells in an editable
    // budget. The right to edit requests plays no part in this field.
    void explain(const Step &s)
    {
        if (!w.loaded)
            return;
        form->PageControl->setCurrentWidget(form->BudgetSheet);
        const QString id = rowOf(s.a);
        const QString text = explainText(s.b);
        what = QStringLiteral("explain %1 as \"%2\"").arg(id, text);
        typeInto(form->BudgetGrid, form->budgetRecNo(id) - 1, QStringLiteral("Explain"), text);
        // Emptying the text stores a null value instead of an empty string.
        if (singleEditable() && w.cells.contains(id))
            w.explain[id] = text.isEmpty() ? QVariant() : QVariant(text);
    }

    // What appending and deleting need. Typing into lines does not ask for it, so that refusals
    // are tried there.
    bool linesAllowed() const { return singleEditable() && !w.rules.noEdit && linesShown(); }

    /// The model's line for the dataset's line at \a row.
    int modelLine(int row) const
    {
        // Matched by number, since the model adds new lines at its end and its order differs from
        // the grid's after an insert.
        const int num = form->ProjectDataSet->valueAt(row, form->ProjectDataSet->fieldIndex(QStringLiteral("Num"))).toInt();
        for (int i = 0; i < w.lines.size(); ++i)
            if (w.lines[i].num == num)
                return i;
        return -1;
    }

    // Adds a line at the end or before the current one and gives it a name. The new line takes
    // project and item from the selected line, else from the last ones remembered, else the first
    // of each list.
    void appendLine(const Step &s)
    {
        if (!linesAllowed())
            return;
        form->PageControl->setCurrentWidget(form->ProjectSheet);
        DataSet &lines = *form->ProjectDataSet;
        QString pro = newLinePro, item = newLineItemId;
        if (lines.recordCount() > 0) {
            const int row = int(s.a % quint32(lines.recordCount()));
            // Makes the row current in the window as well, because the form's buttons act on the
            // current line.
            GridDriver(form->ProjectGrid).select(row, QStringLiteral("Explain"));
            const int at = modelLine(row);
            if (at >= 0) {
                pro = newLinePro = w.lines[at].pro;
                item = newLineItemId = w.lines[at].item;
            }
        }
        if (pro.isEmpty())
            pro = form->ProIdColumn->keyList().value(0);
        if (item.isEmpty())
            item = w.items.value(0).item;
        // Sometimes a line inserted before the current one, which takes its number.
        const int before = lines.recordCount() > 0 && s.d % 3 == 0 ? modelLine(lines.currentRow()) : -1;
        const int num = before >= 0 ? w.lines[before].num : int(w.lines.size()) + 1;
        if (before >= 0) {
            form->InsertClick();
            for (Line &l : w.lines)
                if (l.num >= num)
                    ++l.num;
        } else {
            form->AppendClick();
        }
        // Starts with zero amounts, one zero for each source column, and the placeholder name the
        // window is expected to show.
        Line l{num, w.org, pro, item, {}, {}, QStringLiteral("[新项目]"), QVariant(), QList<Currency>(w.origins.size()), QString()};
        w.lines.append(l);
        what = QStringLiteral("%1 line %2").arg(QLatin1String(before >= 0 ? "insert" : "append")).arg(l.num);
        // Its name first, which posts it; a line still being added is not saved.
        typeLineField(int(w.lines.size()) - 1, 3, s.c);
    }

    // Needs visible lines but no right to change them. One step in four picks from a list, the
    // others type.
    void typeLine(const Step &s)
    {
        if (!linesShown() || form->ProjectDataSet->recordCount() == 0)
            return;
        form->PageControl->setCurrentWidget(form->ProjectSheet);
        const int row = int(s.a % quint32(form->ProjectDataSet->recordCount()));
        GridDriver(form->ProjectGrid).select(row, QStringLiteral("Num"));
        if (s.d % 4 == 0)
            pickLineField(modelLine(row), s.b % 2 == 0 ? QStringLiteral("Pro_Id") : QStringLiteral("Item_Id"), s.c);
        else
            typeLineField(modelLine(row), s.b, s.c);
    }

    /// Moves the current line (the model's line \a at) to another project or item, picked
    /// from the cell's drop-down list as a clerk does.
    void pickLineField(int at, const QString &field, quint32 choice)
    {
        DataGridColumn *column = form->ProjectGrid->columnByFieldName(field);
        const QStringList keys = column->keyList();
        // Also ends here when the dataset's line has no partner in the model.
        if (keys.isEmpty() || at < 0)
            return;
        const int pick = int(choice % quint32(keys.size()));
        what = QStringLiteral("pick %1 for line %2 %3").arg(keys[pick]).arg(w.lines[at].num).arg(field);
        GridDriver driver(form->ProjectGrid);
        // Selects the column alone; the caller has already made the row current.
        driver.selectField(field);
        driver.key(Qt::Key_F2);
        auto *combo = qobject_cast<QComboBox *>(form->ProjectGrid->editor());
        if (!combo)
            return; // the cell may not change: nothing opens
        combo->setCurrentIndex(pick);
        // Setting the index in code does not emit activated(), which Qt sends for a user's choice,
        // so it is emitted by hand.
        emit combo->activated(pick);
        // The choice may already have closed the editor; a Tab then would be an extra key stroke.
        if (form->ProjectGrid->editor())
            driver.key(Qt::Key_Tab);
        // If the list opened without the right to change the line, the model stays put and a
        // changed cell fails the check.
        if (singleEditable() && !w.rules.noEdit)
            (field == u"Pro_Id" ? w.lines[at].pro : w.lines[at].item) = keys[pick];
    }

    /// Types into a field of the current line (the model's line \a at) and follows the rules.
    void typeLineField(int at, quint32 fieldChoice, quint32 value)
    {
        // The own source is left out of the draw, as it takes the balance of the others.
        QStringList sources;
        for (int k = 0; k < w.origins.size(); ++k)
            if (k != ownIndex())
                sources << QStringLiteral("Ori_%1").arg(k);
        const int kind = int(fieldChoice % 5);
        // The remainder by five picks the kind of field and the higher bits the source. 37 gives
        // kind 2 and 37 >> 4 = 2, the third of three sources. Without other sources the divisor is
        // held at one and the approved amount is used instead.
        const QString field = kind == 0 ? QStringLiteral("AskMoney") : kind == 1 ? QStringLiteral("MoneyData")
                              : kind == 2 ? sources.value(int((fieldChoice >> 4) % quint32(std::max<qsizetype>(sources.size(), 1))), QStringLiteral("MoneyData"))
                              : kind == 3 ? QStringLiteral("Explain") : QStringLiteral("Notes");
        const bool amount = field != u"Explain" && field != u"Notes";
        const QString text = amount ? amountText(value) : explainText(value);
        what += QStringLiteral("%1type \"%2\" into line %3 %4").arg(QLatin1String(what.isEmpty() ? "" : ", "), text).arg(at >= 0 ? w.lines[at].num : -1).arg(field);
        GridDriver driver(form->ProjectGrid);
        driver.selectField(field);
        if (text.isEmpty()) {
            driver.type(QStringLiteral("x"));
            driver.key(Qt::Key_Backspace);
        } else {
            driver.type(text);
        }
        driver.key(Qt::Key_Tab);
        if (form->ProjectGrid->editor())
            driver.key(Qt::Key_Escape);
        if (at < 0)
            return;

        const bool own = field == QStringLiteral("Ori_%1").arg(ownIndex());
        // Requests and names need the edit right, approved amounts a save that does not keep the
        // approval, and source amounts the source right besides. Notes need nothing beyond an
        // editable budget.
        const bool editable = singleEditable()
                              && (field == u"AskMoney" || field == u"Explain" ? !w.rules.noEdit
                                  : field == u"MoneyData"                    ? !w.keepsApproval()
                                  : field == u"Notes"                        ? true
                                                                             : !w.rules.noOrigin && !w.keepsApproval() && !own);
        if (!editable)
            return;
        Line &l = w.lines[at];
        if (field == u"Explain") {
            // Emptying a name that has text leaves the old one in place.
            if (!(text.isEmpty() && !l.explain.toString().isEmpty()))
                l.explain = text;
            return;
        }
        if (field == u"Notes") {
            l.notes = text;
            return;
        }
        bool ok = false;
        Currency entered = typedCurrency(text, &ok);
        if (!ok)
            return;
        const int ownAt = ownIndex();
        // A source amount is moved, not added: with 100 in the own source, typing 30 into another
        // leaves 70, and the line's approved total is unchanged. Negative entries are allowed
        // here, unlike below.
        if (field.startsWith(u"Ori_")) {
            const int k = field.mid(4).toInt();
            const Currency old = l.origins[k];
            l.origins[k] = entered;
            if (ownAt >= 0)
                l.origins[ownAt] -= entered - old;
            return;
        }
        // Requested and approved amounts of a line do not go below zero; a negative entry counts
        // as zero.
        if (entered < Currency())
            entered = Currency();
        // The same choice of bearing source as for the cells of the budget page, made while the
        // line still has its old approved amount.
        int target = -1;
        if (!l.money.isZero())
            for (int k = 0; k < l.origins.size() && target < 0; ++k)
                if (l.origins[k] == l.money)
                    target = k;
        if (target < 0)
            target = ownAt;
        const Currency oldMoney = l.money;
        if (field == u"AskMoney") {
            l.ask = entered;
            if (w.rules.askAsBudget || (w.rules.dataLessAsk && l.money > entered))
                l.money = entered;
        } else {
            l.money = w.rules.dataLessAsk && entered > l.ask ? l.ask : entered;
        }
        // Uses the change that really took effect, after any limit by the request: 150 typed over
        // 90 with a request of 100 adds 10, not 60.
        if (target >= 0)
            l.origins[target] += l.money - oldMoney;
    }

    /// After a save the lines are stored under their present numbers.
    void savedLines()
    {
        // holdsApproval() looks up stored rows by this key. With a key from before a renumbering
        // it would find another line's rows.
        for (Line &l : w.lines)
            l.loadedKey = lineKey(l.num, l.pro, l.item);
    }

    bool holdsApproval(const QString &key) const
    {
        // A line added since the last save has no key yet and so no stored rows.
        if (key.isEmpty())
            return false;
        for (const Tables::Ext &e : stored.exts)
            if (e.year == w.choice.year && e.org == w.org && lineKey(e.num, e.pro, e.item) == key && !e.money.isZero())
                return true;
        // The sources are searched too, since a line can have a source amount while its approved
        // total is zero.
        for (const Tables::Ori &o : stored.oris)
            if (o.year == w.choice.year && o.org == w.org && lineKey(o.num, o.pro, o.item) == key && !o.money.isZero())
                return true;
        return false;
    }

    // Deletes the drawn line and closes the gap in the numbers.
    void deleteLine(const Step &s)
    {
        if (!linesAllowed() || form->ProjectDataSet->recordCount() == 0)
            return;
        form->PageControl->setCurrentWidget(form->ProjectSheet);
        const int row = int(s.a % quint32(form->ProjectDataSet->recordCount()));
        GridDriver(form->ProjectGrid).select(row, QStringLiteral("Explain"));
        const int at = modelLine(row);
        // A save that keeps the approval refuses to drop a line holding some (tested on its
        // own); the day's sequence leaves such a line.
        if (at >= 0 && w.keepsApproval() && holdsApproval(w.lines[at].loadedKey))
            return;
        form->DeleteClick();
        if (at < 0)
            return;
        const int num = w.lines[at].num;
        what = QStringLiteral("delete line %1").arg(num);
        w.lines.removeAt(at);
        for (Line &l : w.lines)
            if (l.num > num)
                --l.num;
    }

    // Adds an item column that the window does not have yet, answering the selection dialog in the
    // clerk's place.
    void addItem(const Step &s)
    {
        if (!singleEditable() || w.rules.noEdit)
            return;
        QStringList missing;
        for (const QString &item : ref.items)
            if (w.itemIndex(item) < 0)
                missing << item;
        if (missing.isEmpty())
            return;
        const QString item = missing[int(s.a % quint32(missing.size()))];
        what = QStringLiteral("add item %1").arg(item);
        // The dialog runs inside the click below, so the handler has to be in place before it. A
        // dialog of another type is rejected.
        t.host.onModal = [item](QDialog *dialog) -> int {
            auto *picker = qobject_cast<TItemSelectDialog *>(dialog);
            if (!picker)
                return QDialog::Rejected;
            picker->SelectById(item);
            return QDialog::Accepted;
        };
        form->BtnBudItemClick(form->BtnBudItem);
        // Removed again so that a later dialog is not answered with this item.
        t.host.onModal = nullptr;
        w.items.append({w.org, item});
        // Each row needs a zero for the new column, in both tables of figures, because amounts are
        // found by the column's position.
        for (Figures &f : w.cells) {
            f.asks.append(Currency());
            f.moneys.append(Currency());
        }
        for (Figures &f : w.own_) {
            f.asks.append(Currency());
            f.moneys.append(Currency());
        }
    }

    QString save()
    {
        if (!form)
            return QString();
        what = QStringLiteral("save");
        const qsizetype messages = t.host.messages.size();
        form->SaveClick();
        // A save in these sequences is expected to be silent, so any message counts as a failure
        // and its text is passed on.
        if (t.host.messages.size() > messages)
            return QStringLiteral("the save showed: ") + t.host.messages.last().text;
        // When the window may not save, the expected tables stay as they were and the comparison
        // shows whether the click wrote anything.
        if (w.canSave()) {
            stored = budgetmodel::save(ref, stored, w);
            savedLines();
            w.loadedImage = w.image();
        }
        return compareStored();
    }

    // Closes the window with an answer to the possible question and starts a new one, perhaps with
    // fewer rights.
    QString reopen(const Step &s)
    {
        if (!form)
            return QString();
        what = QStringLiteral("close the window");
        bool closed = false;
        const QString failure = answerQuestion(s.a, [&] { return form->close(); }, &closed);
        // A cancelled close leaves the old window in use, so neither the model nor the rights may
        // be reset.
        if (!failure.isEmpty() || !closed)
            return failure;
        form.reset();
        w = Window();
        // A new form remembers no project, whereas a mere reload keeps it.
        newLinePro.clear();
        newLineItemId.clear();
        t.host.deniedRights.clear();
        static const char *const rights[] = {"Edit", "Admin", "Origin"};
        // Remainders 0 to 2 take away one right and 3 to 5 none. This comes before the new window
        // is created, so it starts under these rights.
        if (s.b % 6 < 3)
            t.host.deniedRights.insert(QString::fromLatin1(rights[s.b % 6]));
        form = t.create();
        what += QStringLiteral(", open a new one") + (s.b % 6 < 3 ? QStringLiteral(" without the right ") + QLatin1String(rights[s.b % 6]) : QString());
        return QString();
    }

    void settings(const Step &s)
    {
        // Odd values switch the limit on; the other setting is on for one value in three. An empty
        // text switches off.
        t.host.setSetting(QStringLiteral("Tarnwick.DataLessAsk"), s.a % 2 ? QStringLiteral("1") : QString());
        t.host.setSetting(QStringLiteral("Tarnwick.AskAsBudget"), s.b % 3 == 0 ? QStringLiteral("1") : QString());
        what = QStringLiteral("settings: approved at most requested %1, requested as approved %2").arg(s.a % 2).arg(s.b % 3 == 0);
    }

    QString compareStored()
    {
        const QStringList expected = stored.texts();
        const QStringList actual = Tables::read(t.host.connection()).texts();
        // Compares the lists in order. Rows that differ just in order or in how often they occur
        // still fail, though both lists in the message are then empty.
        if (expected == actual)
            return QString();
        QStringList missing, extra;
        for (const QString &row : expected)
            if (!actual.contains(row))
                missing << row;
        for (const QString &row : actual)
            if (!expected.contains(row))
                extra << row;
        // Four rows of each kind at most, to keep the message readable.
        return QStringLiteral("stored rows differ; missing: %1; not expected: %2")
            .arg(missing.mid(0, 4).join(QStringLiteral(" / ")), extra.mid(0, 4).join(QStringLiteral(" / ")));
    }

    /// The window against the model: columns, every row's figures and explanation, the lines.
    QString check()
    {
        if (!form || !w.loaded)
            return QString();
        // The mode and the columns are compared before any figures, because the figures are read
        // by column position and would mislead if the columns differed.
        if (form->SummaryMode != w.summary || form->Locked != w.locked)
            return QStringLiteral("summary %1 locked %2, expected %3 %4").arg(form->SummaryMode).arg(form->Locked).arg(w.summary).arg(w.locked);
        QStringList columns, expectedColumns;
        for (const auto &c : form->ItemColumns)
            columns << c->OrgId + QLatin1Char(' ') + c->ItemId;
        // In a summary by organisation the window's columns must have an empty item, so the
        // model's item is left out there.
        for (const Window::Column &c : w.items)
            expectedColumns << c.org + QLatin1Char(' ') + (w.itemsLevel ? c.item : QString());
        QStringList origins;
        for (const auto &o : form->OriginColumns)
            origins << o->OriginId;
        if (columns != expectedColumns || origins != w.origins)
            return QStringLiteral("columns %1 | %2, expected %3 | %4")
                .arg(columns.join(u','), origins.join(u','), expectedColumns.join(u','), w.origins.join(u','));

        const DataSet &ds = *form->BudgetDataSet;
        if (ds.rowCount() != w.rowIds.size())
            return QStringLiteral("%1 rows, expected %2").arg(ds.rowCount()).arg(w.rowIds.size());
        // Works out the figures of all rows at once, including those without cells of their own.
        const QHash<QString, Figures> expected = w.figures(ref);
        for (int row = 0; row < ds.rowCount(); ++row) {
            const QString id = ds.valueAt(row, ds.fieldIndex(QStringLiteral("Id"))).toString();
            // The order of rows counts as well, not just their presence.
            if (id != w.rowIds[row])
                return QStringLiteral("row %1 is %2, expected %3").arg(row).arg(id, w.rowIds[row]);
            Figures f;
            f.lastYear = amountAt(ds, row, QStringLiteral("LastYear"));
            f.ask = amountAt(ds, row, QStringLiteral("AskMoney"));
            f.money = amountAt(ds, row, QStringLiteral("MoneyData"));
            for (int n = 0; n < w.items.size(); ++n) {
                f.asks << amountAt(ds, row, QStringLiteral("Ask_%1").arg(n));
                f.moneys << amountAt(ds, row, QStringLiteral("Money_%1").arg(n));
            }
            for (int k = 0; k < w.origins.size(); ++k)
                f.sources << amountAt(ds, row, QStringLiteral("Ori_%1").arg(k));
            if (!(f == expected[id]))
                return QStringLiteral("row %1 shows %2, expected %3").arg(id, f.text(), expected[id].text());
            // Explanations belong to rows with their own cells; others are not compared.
            if (w.cells.contains(id)) {
                const QVariant e = ds.valueAt(row, ds.fieldIndex(QStringLiteral("Explain")));
                if (cellText(e) != cellText(w.explain.value(id)))
                    return QStringLiteral("row %1 explains %2, expected %3").arg(id, cellText(e), cellText(w.explain.value(id)));
            }
        }

        // A summary reads its lines when their page is shown: look at them there.
        if (form->SummaryMode)
            form->PageControl->setCurrentWidget(form->ProjectSheet);
        // Each line becomes one text with its fields in a fixed order, on both sides the same, so
        // a single comparison covers them all.
        const DataSet &ls = *form->ProjectDataSet;
        QStringList lines, expectedLines;
        for (int row = 0; row < ls.rowCount(); ++row) {
            QStringList cells;
            for (const char *field : {"Org_Id", "Num", "Pro_Id", "Item_Id", "AskMoney", "MoneyData", "Explain", "Notes"})
                cells << cellText(ls.valueAt(row, ls.fieldIndex(QString::fromLatin1(field))));
            for (int k = 0; k < w.origins.size(); ++k)
                cells << amountAt(ls, row, QStringLiteral("Ori_%1").arg(k)).toString();
            lines << cells.join(u' ');
        }
        for (const Line &l : w.lines) {
            QStringList cells{l.org, QString::number(l.num), l.pro, l.item, l.ask.toString(), l.money.toString(), cellText(l.explain),
                              cellText(l.notes)};
            for (const Currency &c : l.origins)
                cells << c.toString();
            expectedLines << cells.join(u' ');
        }
        // Both sides are sorted, since an inserted line stands at the end of the model's list. The
        // number is part of the text, so wrong numbering is still found.
        lines.sort();
        expectedLines.sort();
        if (lines != expectedLines)
            return QStringLiteral("lines %1, expected %2").arg(lines.join(QStringLiteral(" / ")), expectedLines.join(QStringLiteral(" / ")));
        return QString();
    }

};

} // namespace
