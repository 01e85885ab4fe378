/*
 * Holds one process-wide quit request and runs it in place of Qt's own quit once set.
 */
#include "ui/QuitApplication.h"

#include <QCoreApplication>

namespace quorvane {
namespace {

std::function<void()>& quitRequest() {
    static std::function<void()> request;
    return request;
}

}  // namespace

void setQuitApplicationRequest(std::function<void()> request) {
    quitRequest() = std::move(request);
}

void quitApplication() {
    // An empty function tests false, which leads to Qt's quit.
    if (quitRequest()) {
        quitRequest()();
        return;
    }
    QCoreApplication::quit();
}

}  // namespace quorvane
