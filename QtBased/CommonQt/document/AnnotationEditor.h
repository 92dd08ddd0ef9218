// What the document's annotation commands ask of the controller that keeps a
// document's annotations and their scene items in step. The controller sits
// above the items it builds, so the model reaches it only through this
// interface.
#pragma once

class AnnotationData;

class AnnotationEditor
{
public:
    // What an annotation command changed; each has its history text.
    enum EChange {
        ArrowCreated = 0,
        TextCreated = 1,
        Deleted = 2,
        FontChanged = 3,
        TextColorChanged = 4,
        BackgroundColorChanged = 5,
        TransparentBackground = 6,
        TextEdited = 7,
        TextMoved = 8,
        Rotated90Right = 9,
        Rotated90Left = 10,
        ArrowColorChanged = 11,
        ArrowMoved = 12,
        AnnotationsMoved = 13,
        AnnotationsAligned = 14
    };

    virtual ~AnnotationEditor() = default;

    // Called by the commands: the manager first, then the scenes.
    virtual void updateAnnotation(const AnnotationData& data, bool edit) = 0;
    virtual void removeAnnotation(const AnnotationData& data) = 0;
    virtual void restoreAnnotation(const AnnotationData& data) = 0;
};
