// A choice the window remembers between runs: one key of the application's
// settings. A settings file holds text, which a newer program or a hand may
// have changed, so every reading checks the text and tells a value this
// program does not take apart from no value at all; the caller then keeps
// its default and says so (see ignored).
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class RememberedChoice {
public:
    explicit RememberedChoice(QString key) : settingsKey(std::move(key)) {}

    // What the key holds, read as one kind of value.
    template <class T>
    struct Reading {
        std::optional<T> value; // none when nothing is stored or it was rejected
        bool rejected = false;  // something is stored, but not a value of the kind
        T valueOr(T fallback) const { return value.value_or(fallback); }
    };

    const QString& key() const { return settingsKey; }
    bool isStored() const;
    // As stored; fallback when nothing is.
    QString text(const QString& fallback = QString()) const;

    // A whole number from min to max, spaces around it allowed.
    Reading<int> wholeNumber(int min, int max) const;
    // A finite number from min to max.
    Reading<double> number(double min, double max) const;
    // The words "true" and "false" as this program writes them, in any case.
    Reading<bool> onOff() const;

    void remember(const QVariant& value) const;
    void forget() const;

    // "Ignored the remembered WHAT "TEXT"; CONSEQUENCE." for the status bar.
    QString ignored(const QString& what, const QString& consequence) const;

private:
    QString settingsKey;
};
