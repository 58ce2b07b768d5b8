#pragma once

#include <QMap>
#include <QString>

namespace platform {

// Names one voice of the speech engine and describes it by attributes: "Name" (display name),
// "Language" (e.g. "en-us"), "Gender" ("Male", "Female" or empty) and "Vendor". Tokens are
// compared by id.
class VoiceToken {
public:
    VoiceToken() = default;
    VoiceToken(QString id, QMap<QString, QString> attributes)
        : id_(std::move(id)), attributes_(std::move(attributes))
    {
    }

    const QString& id() const { return id_; }

    // The attribute's value; empty when the token has no such attribute.
    QString attribute(const QString& name) const { return attributes_.value(name); }

    bool operator==(const VoiceToken& other) const { return id_ == other.id_; }

private:
    QString id_;
    QMap<QString, QString> attributes_;
};

} // namespace platform
