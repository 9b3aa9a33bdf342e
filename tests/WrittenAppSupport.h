// An app opened from bytes and its listings written, as the window does it,
// with its references recorded; for tests that read its rows.
#pragma once

#include "DexSupport.h"
#include "TestSupport.h"

#include "session/AppSession.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>

namespace testsupport {

struct WrittenApp {
    explicit WrittenApp(const QByteArray& fileBytes, const std::string& name = "app.apk")
        : bytes(fileBytes)
    {
        corvane::Expected<std::unique_ptr<corvane::AppSession>> opened =
            corvane::AppSession::OpenBytes(viewOf(bytes), name);
        if (!opened)
            qFatal("%s", opened.error().c_str());
        app = std::move(*opened);
        if (!app->WriteListings(corvane::ListingPlace::InFolder(dir.path().toStdString()), corvane::RowIndex::Record)
                 .listingsNowhere.empty())
            qFatal("cannot write listings");
    }

    const corvane::AppReferences& references() const { return app->references(); }

    // The text of a row, without its markers' meaning: the raw line.
    QString Row(const corvane::Location& at) const
    {
        const QString path = QString::fromStdString(app->dex(at.dex).listings.paths[at.classIndex]);
        if (!lines.contains(path))
            lines.insert(path, QString::fromUtf8(readAll(path)).split('\n'));
        return lines[path].value(int(at.row));
    }

    QByteArray bytes;
    QTemporaryDir dir;
    std::unique_ptr<corvane::AppSession> app;
    mutable QMap<QString, QStringList> lines;  // of the files read so far
};

} // namespace testsupport
