// Typed helpers through which every persistent class writes values into, and
// reads them back from, a DOM tree. Each value type always gets the same element
// shape and number format, so a kind of value is spelled alike in every file:
//
//   text element   the value is the element's text;
//   attribute      an empty element whose attributes carry the value's parts;
//   composite      child elements built with the simpler helpers.
//
// Numbers are written without locale or grouping: doubles in fixed notation
// with 16 decimals, transform matrices and spline points as "%.16g", single
// precision attribute values as "%g". Flags are "true"/"false" in text elements
// and "1"/"0" in attributes. A rectangle's "top" attribute holds its bottom
// coordinate and "bottom" its top one.
//
// Writers append a new element named `name` to the parent; with a null document
// or parent they write nothing. Readers look only at the parent's first direct
// child of that name: when there is none they answer false and leave the output
// as it was (callers set their defaults first); when there is one they always
// store a value, and text that does not parse as a finite number in range reads
// as 0.
#pragma once

#include "model/Geometry.h"
#include "volumes/Lasso.h"
#include "settings/RegressionSettings.h"
#include "model/Standard.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <string>

void xmlWriteString(QDomDocument& doc, QDomElement parent, const char* name, const QString& value);
void xmlWriteInt64(QDomDocument& doc, QDomElement parent, const char* name, qint64 value);
void xmlWriteUInt(QDomDocument& doc, QDomElement parent, const char* name, quint32 value);
void xmlWriteDouble(QDomDocument& doc, QDomElement parent, const char* name, double value);
void xmlWriteWString(QDomDocument& doc, QDomElement parent, const char* name, const std::wstring& value);
void xmlWriteBool(QDomDocument& doc, QDomElement parent, const char* name, bool value);
void xmlWritePointF(QDomDocument& doc, QDomElement parent, const char* name, const QPointF& value);
void xmlWritePointFloat(QDomDocument& doc, QDomElement parent, const char* name, const OstrelNative::FloatPoint& value);
void xmlWritePoint(QDomDocument& doc, QDomElement parent, const char* name, const QPoint& value);
void xmlWriteSize(QDomDocument& doc, QDomElement parent, const char* name, const QSize& value);
void xmlWriteRect(QDomDocument& doc, QDomElement parent, const char* name, const QRect& value);
void xmlWriteColor(QDomDocument& doc, QDomElement parent, const char* name, const QColor& value);
void xmlWriteTransform(QDomDocument& doc, QDomElement parent, const char* name, const QTransform& value);
void xmlWriteFont(QDomDocument& doc, QDomElement parent, const char* name, const QFont& value);
// "reg_method", "force_through_origin" ("1" or "0") and "units".
void xmlWriteRegressionSettings(QDomDocument& doc, QDomElement parent, const char* name, const RegressionSettings& value);
void xmlWriteRelSpline(QDomDocument& doc, QDomElement parent, const char* name, const OstrelNative::ControlPointList& value);
// "name", "type", "units", and a "std_values" child with one "std_value" per
// value when the standard has any.
void xmlWriteStandard(QDomDocument& doc, QDomElement parent, const char* name, const OstrelNative::Standard& value);
// "start" (the origin), "brect" (the bounds) and, for an outline with steps, a
// "steps" child: the steps packed 16 to a word, the words as signed decimals
// joined by "|", and the count in its "stepsCount" attribute.
void xmlWriteLassoSteps(QDomDocument& doc, QDomElement parent, const char* name, const OstrelNative::Lasso& value);

bool xmlReadString(const QDomElement& parent, const char* name, QString* value);
bool xmlReadInt64(const QDomElement& parent, const char* name, qint64* value);
// The counterpart of xmlWriteUInt: the text is read as unsigned 32-bit, so a
// negative text reads as 0 and 4294967295 as -1.
bool xmlReadInt(const QDomElement& parent, const char* name, int* value);
bool xmlReadDouble(const QDomElement& parent, const char* name, double* value);
bool xmlReadWString(const QDomElement& parent, const char* name, std::wstring* value);
// True when the text begins with "true" in any letter case.
bool xmlReadBool(const QDomElement& parent, const char* name, bool* value);
// The coordinates are read in single precision and widened.
bool xmlReadPointF(const QDomElement& parent, const char* name, QPointF* value);
bool xmlReadPointFloat(const QDomElement& parent, const char* name, OstrelNative::FloatPoint* value);
bool xmlReadPoint(const QDomElement& parent, const char* name, QPoint* value);
bool xmlReadSize(const QDomElement& parent, const char* name, QSize* value);
bool xmlReadRect(const QDomElement& parent, const char* name, QRect* value);
bool xmlReadColor(const QDomElement& parent, const char* name, QColor* value);
bool xmlReadTransform(const QDomElement& parent, const char* name, QTransform* value);
bool xmlReadFont(const QDomElement& parent, const char* name, QFont* value);
bool xmlReadRegressionSettings(const QDomElement& parent, const char* name, RegressionSettings* value);
// Inserts the stored points into the list, which keeps itself ordered; points
// already in the list stay. More than kMaxRelSplinePoints stored points (a
// lane's centre line keeps its points 5 % of its length apart, so it never has
// more than 19) throw OstrelNative::Exception and leave the list unchanged.
constexpr int kMaxRelSplinePoints = 1000;
bool xmlReadRelSpline(const QDomElement& parent, const char* name, OstrelNative::ControlPointList* value);
// Present children replace name, type and units; the stored values are
// appended after those already in the standard.
bool xmlReadStandard(const QDomElement& parent, const char* name, OstrelNative::Standard* value);
// Moves the outline to "start" and, when "steps" is present, takes the stored
// steps with "brect" as their bounds. Steps that do not form a closed outline
// with exactly those bounds (or name more steps than the text holds) throw
// OstrelNative::Exception and leave the outline unchanged.
bool xmlReadLassoSteps(const QDomElement& parent, const char* name, OstrelNative::Lasso* value);
