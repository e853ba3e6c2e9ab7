/*
 * Fixture that routes the Ws* calls to a FakeXmlRpcService by storing its host as the registry
 * host value, and keeps a NoProxyEnvironment alive meanwhile. Both constructor and destructor set
 * language 1033; the destructor also empties the host, so later tests get the default endpoint.
 */
#pragma once

#include "platform/sys/Registry.h"
#include "sharing/WebService.h"
#include "tests/support/ServiceHost.h"
#include "tests/support/http_server/FakeXmlRpcService.h"
#include "tests/support/http_server/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wstest
{
using vxtest::SetServiceHost;

// A fake service the Ws* functions reach through the registry's host value.
class WebServiceTest : public testing::Test
{
  protected:
    WebServiceTest()
    {
        SetServiceHost(m_service.Host());
        WsSetLanguage(1033);
    }
    ~WebServiceTest() override
    {
        SetServiceHost("");
        WsSetLanguage(1033);
    }

    vxtest::NoProxyEnvironment m_noProxy;
    vxtest::FakeXmlRpcService m_service;
};
} // namespace wstest
