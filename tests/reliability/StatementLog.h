#pragma once

// Every statement any connection sends while the log lives, with its values, as the data
// layer's statement observer reports them (from any thread).

#include "platform/data/Connection.h"

#include <mutex>
#include <utility>
#include <vector>

class StatementLog
{
public:
    struct Entry
    {
        QString text;
        QVariantList values;
    };

    StatementLog()
    {
        Connection::setStatementObserver([this](const QString &text, const QVariantList &values) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back({text, values});
        });
    }
    ~StatementLog() { Connection::setStatementObserver({}); }
    StatementLog(const StatementLog &) = delete;
    StatementLog &operator=(const StatementLog &) = delete;

    std::vector<Entry> entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    /// The entries so far, which the log then forgets.
    std::vector<Entry> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_entries, {});
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};
