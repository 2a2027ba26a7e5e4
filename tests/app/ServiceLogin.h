#pragma once

// The window's learner logged in to the test service, as the account page's
// login does.

#include <gtest/gtest.h>

#include <string>

#include "app/admin/OrvAdmin.h"
#include "foundation/xml/XmlNode.h"
#include "online/AccountContext.h"
#include "online/HttpHelpers.h"
#include "tests/support/test_service/TestService.h"

namespace orv::test {

// Points the process's service options at Service (the window's
// administrator puts them back as it goes) and logs User in with Password;
// the password is kept for the sync, as the account page's login keeps it.
inline void LogInToService(const TestService& service, const std::string& user,
                           const std::string& password) {
  THttpOptions options = GetHttpOptions();
  options.service_url = service.BaseUrl();
  options.ca_file = service.CaFile();
  SetHttpOptions(options);
  TXMLNode reply("q7api");
  ASSERT_EQ(HttpXml(service.BaseUrl() + "/c/?q7api=1&o=q7_login&u=" + user + "&p=" + password,
                    nullptr, reply),
            200);
  reply.FindNode(std::string(kAccountPasswordElement), true)->SetText(password);
  ASSERT_TRUE(OrvAdmin->Login(&reply));
}

}  // namespace orv::test
