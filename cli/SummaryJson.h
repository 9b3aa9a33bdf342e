// corvane-dump --summary: an app's overview as one JSON object, with the
// field names README documents; they stay stable for scripts.
#pragma once

#include "apk/AppOverview.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

QJsonObject SummaryJson(const QString& file, const corvane::AppOverview& overview);
