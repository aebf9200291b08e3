// The current configuration: "currConfig.json" written from the card model
// on an operator's request.

#include "portprocess.h"

#include "currconfig.h"
#include "log.h"
#include "platform.h"

void PortProcess::onMakeConfJson(qintptr sockId, QString cmd)
{
    if (bDebug)
        zlog() << "onMakeConfJson begin";
    const currconfig::TraceSink trace = [](const QString& line) { zlog() << line; };
    const bool isReady = currconfig::write(platform::appFile(QStringLiteral("currConfig.json")),
                                           currconfig::build(vectCards, trace), trace);
    emit sConfJsonReady(sockId, cmd, isReady);
    if (bDebug)
        zlog() << "onMakeConfJson end";
}
