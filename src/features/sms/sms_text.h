#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervanis {

// An SMS holds at most this many characters as a person sees them; one segment carries up to smsSegmentSize.
constexpr int smsMaxCharacters = 500;
constexpr int smsSegmentSize = 160;

// The characters of a text as a person counts them (grapheme clusters): an emoji, a flag, a family joined
// with zero-width joiners or a letter with its accents is one.
int smsCharacterCount(const QString &text);
// The segments a message of that many characters takes: 1 for none, then one per 160 started, at most 99.
int smsSegmentCount(int characters);
// The text cut after its first max characters (as counted above), never inside one.
QString smsLeftCharacters(const QString &text, int max);

// Only digits and the plus sign of a phone number.
QString smsPhoneDigits(const QString &text);
// Only digits, plus signs, commas, semicolons and white space of a list of numbers.
QString smsNumbersInput(const QString &text);
// The numbers of a list split at blanks, line breaks, commas and semicolons, in order, each once.
QStringList parseSmsNumbers(const QString &text);

// Short time of a send: "HH:mm" today, else "dd/MM HH:mm"; empty without a time. Shown in local time.
QString fmtSmsTime(const std::optional<QDateTime> &time, const QDateTime &now = QDateTime::currentDateTime());
// Full time of a send: "dd/MM/yyyy · HH:mm" in local time; empty without a time.
QString fmtSmsFull(const std::optional<QDateTime> &time);
// A cost as "$" and exactly four decimals.
QString fmtSmsCost(double cost);

} // namespace tervanis
