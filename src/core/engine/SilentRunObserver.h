#pragma once

#include "core/engine/RunObserver.h"

// Shows nothing and never cancels: a run without a display, and the base of observers that
// watch only a few of the calls.
class SilentRunObserver : public RunObserver
{
public:
    void runStarted(const QString &, int) override {}
    void itemStarted(const QString &, const QString &) override {}
    void overallProgress(int) override {}
    void storedFile(const QString &) override {}
    void writeProgress(qint64, qint64) override {}
    void overallState(TProgressBarState) override {}
    void runFinished() override {}
    bool isCancelRequested() override { return false; }
    void statusShow(const QString &) override {}
    void statusText(const QString &) override {}
    void statusHide() override {}
    void lineStart(int) override {}
    void lineStep() override {}
};
