/*
 * Reads and writes one QSettings key, creating a fresh QSettings for each access. The readers tell
 * three cases apart: nothing stored gives an empty Reading, a usable value comes with false, and
 * an unusable one gives no value with true.
 */
#include "RememberedChoice.h"

#include <QSettings>

#include <cmath>

bool RememberedChoice::isStored() const
{
    return QSettings().contains(settingsKey);
}

QString RememberedChoice::text(const QString& fallback) const
{
    return QSettings().value(settingsKey, fallback).toString();
}

RememberedChoice::Reading<int> RememberedChoice::wholeNumber(int min, int max) const
{
    if (!isStored()) return {};
    bool ok = false;
    const int value = text().trimmed().toInt(&ok);
    // With limits 1 and 3, a stored " 2 " is taken, while "4" or "two" is reported as unusable.
    if (!ok || value < min || value > max) return {std::nullopt, true};
    return {value, false};
}

RememberedChoice::Reading<double> RememberedChoice::number(double min, double max) const
{
    if (!isStored()) return {};
    bool ok = false;
    const double value = text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < min || value > max) return {std::nullopt, true};
    return {value, false};
}

RememberedChoice::Reading<bool> RememberedChoice::onOff() const
{
    if (!isStored()) return {};
    const QString word = text().trimmed().toLower();
    // These are the words a bool QVariant converts to, so what remember stores from a bool reads
    // back.
    if (word == QLatin1String("true")) return {true, false};
    if (word == QLatin1String("false")) return {false, false};
    return {std::nullopt, true};
}

void RememberedChoice::remember(const QVariant& value) const
{
    QSettings().setValue(settingsKey, value);
}

void RememberedChoice::forget() const
{
    QSettings().remove(settingsKey);
}

QString RememberedChoice::ignored(const QString& what, const QString& consequence) const
{
    // Quotes the stored text as it is now, so call this before forget or remember changes it.
    return QStringLiteral("Ignored the remembered %1 \"%2\"; %3.").arg(what, text(), consequence);
}
