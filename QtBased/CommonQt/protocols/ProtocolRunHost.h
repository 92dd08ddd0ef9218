// What the run states need of the window that runs the protocol: the protocol
// being run, the document made from the acquired image, and the analysis of
// that document through its controllers, which live above this layer. The
// protocol window implements it; the analysis runs on the user-interface thread.
#pragma once

class ProtocolSettings;
class QString;
class ScanDataItem;

class ProtocolRunHost
{
public:
    virtual ~ProtocolRunHost();

    virtual ProtocolSettings* protocolSettings() const = 0;
    // Null until the run delivered its image.
    virtual ScanDataItem* resultDocument() const = 0;
    // Lane and band detection of the result document unless it has lanes;
    // false with the error text when lanes cannot be found.
    virtual bool detectResultLanes(QString& errorText) = 0;
    // Molecular weights of every lane frame with the protocol's standard; a
    // frame that fails does not stop the others; false with the first error.
    virtual bool analyzeResultMolecularWeights(QString& errorText) = 0;
};
