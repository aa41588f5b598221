#ifndef TRASVIO_SESSIONFEATURE_H
#define TRASVIO_SESSIONFEATURE_H

// A feature whose work follows the log-in: it starts after each successful
// log-in and drops what belonged to it when the log-in ends or the connection
// is lost. The window keeps its features of this kind in one list, starts
// them in the order they were built and ends them in the reverse order.
class SessionFeature
{
public:
    virtual ~SessionFeature() = default;

    // After each successful log-in.
    virtual void startSession() = 0;
    // The log-in ended (a new one was asked for) or the connection was lost.
    // Nothing by default: some features only refresh at the next start.
    virtual void endSession() { }
};

#endif
