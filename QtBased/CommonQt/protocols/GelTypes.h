// The precast gel types the hood imagers size their field from. A protocol
// stores the id in gel_id: 1 marks an image area typed by hand, 2 to 9 are
// the gel types below. Sizes are whole centimetres, the width along the
// field's long side.
#pragma once

#include <QList>
#include <QString>

#include <utility>

class GelTypes
{
public:
    // The gel's display name (not translated); empty for an unknown id.
    static QString name(int gelType);
    // Width and height in cm; 0 x 0 for an unknown id.
    static std::pair<int, int> size(int gelType);
    // The smallest field of the camera's 1392:1040 aspect that holds the gel, in cm.
    static float fieldWidth(int gelType);
    // The ids offered for a sample category, top to bottom: the agarose gels
    // only for nucleic acid stains and uncategorised applications.
    static QList<int> offered(int sampleCategory);
};
