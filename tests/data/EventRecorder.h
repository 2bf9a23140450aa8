/*
 * Turns the handlers of a dataset into one text log, so a test can compare the exact order of
 * events and the state in which each one fired. The constructor installs all handlers at once, and
 * they append to log as the dataset runs. A failed post is also passed on to postError, if set,
 * which may choose the action.
 */
#pragma once

#include "platform/data/DataSet.h"

#include <string>
#include <vector>

/// Records every event of a dataset as "Event@State", in order.
class EventRecorder
{
public:
    // Assigning replaces any handler that was there before. The lambdas keep this object's
    // address, so a copy would record nothing, and the recorder must live as long as events can
    // fire.
    explicit EventRecorder(DataSet &ds) : m_ds(ds)
    {
        const auto on = [this](const char *name) {
            // The state is read when the event fires, which gives "BeforePost@Insert" but
            // "AfterPost@Browse".
            return [this, name](DataSet &d) { log.push_back(std::string(name) + "@" + stateName(d.state())); };
        };
        ds.beforeOpen = on("BeforeOpen");
        ds.afterOpen = on("AfterOpen");
        ds.beforeClose = on("BeforeClose");
        ds.afterClose = on("AfterClose");
        ds.beforeInsert = on("BeforeInsert");
        ds.afterInsert = on("AfterInsert");
        ds.onNewRecord = on("NewRecord");
        ds.beforeEdit = on("BeforeEdit");
        ds.afterEdit = on("AfterEdit");
        ds.beforePost = on("BeforePost");
        ds.afterPost = on("AfterPost");
        ds.beforeCancel = on("BeforeCancel");
        ds.afterCancel = on("AfterCancel");
        ds.beforeDelete = on("BeforeDelete");
        ds.afterDelete = on("AfterDelete");
        ds.beforeScroll = on("BeforeScroll");
        ds.afterScroll = on("AfterScroll");
        ds.onFieldChange = [this](DataSet &d, Field &f) {
            log.push_back("FieldChange(" + f.fieldName().toLower().toStdString() + ")@" + stateName(d.state()));
        };
        ds.onPostError = [this](DataSet &d, const DataError &, DataSet::PostErrorAction &action) {
            log.push_back("PostError@" + stateName(d.state()));
            // Without a postError the action stays as the dataset set it.
            if (postError)
                postError(d, action);
        };
    }

    static std::string stateName(DataSet::State s)
    {
        switch (s) {
        case DataSet::State::Inactive: return "Inactive";
        case DataSet::State::Browse: return "Browse";
        case DataSet::State::Edit: return "Edit";
        case DataSet::State::Insert: return "Insert";
        }
        return "?";
    }

    std::vector<std::string> log;
    /// What the post-error handler does besides recording (set the action, cancel, ...).
    std::function<void(DataSet &, DataSet::PostErrorAction &)> postError;

private:
    DataSet &m_ds;
};
