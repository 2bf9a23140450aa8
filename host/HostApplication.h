#pragma once

#include <QApplication>

#include <functional>

/// The program's application object. An error that escapes a module handler inside the
/// event loop reaches the host's error display here instead of ending the program; a
/// SilentAbort is dropped without a word.
class HostApplication : public QApplication
{
    Q_OBJECT
public:
    HostApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

/// Runs \a action; an error it raises is shown in the host's error display (never a
/// SilentAbort). Returns false when an error was caught.
bool runGuarded(QWidget *parent, const std::function<void()> &action);
