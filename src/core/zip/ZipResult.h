#pragma once

#include <QString>

// Outcome of opening or writing an archive. A failure carries a German message with the
// system's reason, ready to be shown to the user.
struct [[nodiscard]] ZipResult
{
    enum class Status
    {
        Ok,
        Cancelled,
        Failed
    };

    Status status = Status::Ok;
    QString message;

    bool ok() const { return status == Status::Ok; }
    static ZipResult success() { return {}; }
    static ZipResult cancelled() { return {Status::Cancelled, {}}; }
    static ZipResult failed(QString text) { return {Status::Failed, std::move(text)}; }
};
