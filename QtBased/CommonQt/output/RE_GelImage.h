// Builds the report's gel image: for print and for the preview each a picture
// of the document image with its overlays, a caption with the file path and a
// rule. It adds its elements to the report and is not kept itself.
#pragma once

class ReportMaker;

class RE_GelImage
{
public:
    explicit RE_GelImage(ReportMaker* report);
    virtual ~RE_GelImage();

    RE_GelImage(const RE_GelImage&) = delete;
    RE_GelImage& operator=(const RE_GelImage&) = delete;

    // The preview picture fits this many pixels each way; the printed one is
    // this many document units on its longer side.
    static constexpr int kPreviewBound = 600;
    static constexpr int kPrintSize = 600;
};
