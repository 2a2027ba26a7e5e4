/*
 * Drives a test service over HTTP and checks its answers: how it decodes query strings, creates
 * accounts and logs them in, pages sync documents and plays scripted misbehaviour. Accounts,
 * documents and scripts are set directly on the service object, before the requests that meet
 * them. The fixture's Get then leaves the parsed XML reply in a node that the next request fills
 * again, so a value needed later is copied out first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Conversions.h"
#include "foundation/Multipart.h"
#include "foundation/Streams.h"
#include "foundation/xml/XmlNode.h"
#include "online/HttpHelpers.h"
#include "tests/online/OnlineTestSupport.h"

namespace orv {
namespace {

using test::Hostile;
using test::ServiceAccount;
using test::TestService;

// The service's own side, as later clients rely on it.
class TestServiceTest : public ::testing::Test {
 protected:
  int Get(const std::string& path_and_query, TXMLNode& node) {
    // The returned number is the HTTP status; the service's own verdict stands in the reply's
    // result element. The null pointer means no body is sent, so the commit test, which has one,
    // calls HttpXml itself.
    return HttpXml(svc_.BaseUrl() + path_and_query, nullptr, node);
  }

  TestService svc_;
  // Must stay below svc_: it is built from the service, and members are destroyed in reverse
  // order, so the scope ends while the service still lives.
  test::ServiceOptionsScope options_{svc_};
};

TEST_F(TestServiceTest, FieldsAreDecodedAsAFormServerDoes) {
  TXMLNode node;
  // One query covers the special cases: + is a space, %2B a real plus, %26 an ampersand that does
  // not split the field, a name without = has an empty value, and %C3%A9 gives two UTF-8 bytes.
  Get("/c/?o=q7_x&name=a+b%2Bc%26d&flag&e=%C3%A9", node);
  const auto request = svc_.Requests().at(0);
  EXPECT_EQ(request.query, "o=q7_x&name=a+b%2Bc%26d&flag&e=%C3%A9");
  EXPECT_EQ(
      request.params,
      (test::ServiceFields{{"o", "q7_x"}, {"name", "a b+c&d"}, {"flag", ""}, {"e", "\xC3\xA9"}}));
  EXPECT_EQ(node.GetPathText("result"), "0") << "an unknown operation is refused";
}

TEST_F(TestServiceTest, NewAccountsLogInWithTheIssuedPassword) {
  std::vector<ServiceAccount> issued;
  // The callback hands the test the issued password, which the login further down needs.
  svc_.SetOnPasswordIssued([&issued](const ServiceAccount& a) { issued.push_back(a); });
  TXMLNode node;
  ASSERT_EQ(Get("/c/?q7api=1&o=q7_new&id=anna7&email=anna%40example.invalid&name=Anna&a=", node),
            200);
  EXPECT_EQ(node.GetPathText("result"), "1");
  ASSERT_EQ(issued.size(), 1u);
  EXPECT_EQ(issued[0].key, "U1");

  // The address is new here, so only the nickname can cause the refusal.
  Get("/c/?q7api=1&o=q7_new&id=anna7&email=other%40example.invalid", node);
  EXPECT_EQ(node.GetPathText("result"), "H1") << "the nickname is taken";
  Get("/c/?q7api=1&o=q7_new&id=x&email=x%40example.invalid", node);
  EXPECT_EQ(node.GetPathText("result"), "H1") << "too short";
  // The reverse case: a new nickname with the known address in other letter case, so addresses are
  // compared without regard to case.
  Get("/c/?q7api=1&o=q7_new&id=bert8&email=ANNA%40example.invalid", node);
  EXPECT_EQ(node.GetPathText("result"), "E1") << "the e-mail address is taken";
  EXPECT_FALSE(node.GetPathText("err_msg").empty());

  // The nickname was registered in lower case; the login must find it in capitals too.
  Get("/c/?q7api=1&o=q7_login&u=ANNA7&p=" + issued[0].password + "&cid=q", node);
  EXPECT_EQ(node.GetPathText("result"), "1");
  EXPECT_EQ(node.GetPathText("kn"), "U1");
  EXPECT_EQ(node.GetPathText("client_id"), "1");
  Get("/c/?q7api=1&o=q7_login&u=anna7&p=wrong", node);
  EXPECT_EQ(node.GetPathText("result"), "0");
  EXPECT_FALSE(node.GetPathText("err_msg").empty());
  Get("/c/?q7api=1&o=q7_password&u=U1&p=wrong&p2=new", node);
  EXPECT_EQ(node.GetPathText("result"), "0") << "the automatic credentials are checked";
  EXPECT_FALSE(node.GetPathText("err").empty());
}

TEST_F(TestServiceTest, SyncUpdatesPageThroughRisingCodes) {
  svc_.AddAccount({"u7", "anna", "", "a@example.invalid", "", "pw", ""});
  // The start stamp has 20 digits: too large for a signed 64-bit number, but within the unsigned
  // range. The first code below shows it whole, after a leading 2.
  svc_.SetStampStart(10000000000000000000ULL);
  // Three documents at two per page give a first reply with more=1 and a second with one document
  // and more=0.
  svc_.SetSyncPageSize(2);
  svc_.SetAnnouncement("b7f2,setup_3.0.12.exe", 5000);
  const std::string first =
      svc_.PutDocument("u7", "a.sync", "<?xml version=\"1.0\"?><a><n>1</n></a>");
  svc_.PutDocument("u7", "history/b.sync", "<b/>");
  svc_.PutDocument("u7", "c.sync", "<c/>");
  EXPECT_EQ(first, "U7@210000000000000000000#a.sync");

  TXMLNode node;
  Get("/c/?q7api=1&o=q7_sync_update&u=u7&p=pw&code=&version_xml=1", node);
  EXPECT_EQ(node.GetPathText("result"), "1");
  EXPECT_EQ(node.GetPathText("more"), "1");
  EXPECT_EQ(node.GetPathText("version_xml > win"), "b7f2,setup_3.0.12.exe");
  EXPECT_EQ(node.FindNode("version_xml > win", false)->GetAttr("size"), "5000");
  TXMLNode* items = node.FindNode("sync_update", false);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->Count(), 2);
  EXPECT_EQ(items->GetChild(0)->GetPathText("code"), first);
  EXPECT_EQ(items->GetChild(0)->GetPathText("kn"), "u7#a.sync");
  EXPECT_EQ(items->GetChild(0)->FindNode("data", false)->GetChild(0)->Tag(), "a");
  const std::string cursor = items->GetChild(1)->GetPathText("code");
  // This compares text, which agrees with the order of the numbers as long as the stamps have
  // equally many digits.
  EXPECT_GT(cursor, first);

  // The code contains a #, which would start the URL's fragment and cut off the rest if it were
  // not encoded.
  Get("/c/?q7api=1&o=q7_sync_update&u=u7&p=pw&code=" + UrlEncode(cursor), node);
  EXPECT_EQ(node.GetPathText("more"), "0");
  ASSERT_EQ(node.FindNode("sync_update", false)->Count(), 1);
  EXPECT_EQ(node.GetPathText("sync_update > i > kn"), "u7#c.sync");
  EXPECT_EQ(node.FindNode("version_xml", false), nullptr) << "only when asked";
}

TEST_F(TestServiceTest, ScriptsAndModesLastTheirCount) {
  svc_.AddAccount({"u7", "anna", "", "a@example.invalid", "", "pw", ""});
  // The last argument limits the script to one request; the second request below gets the
  // ordinary, empty list.
  svc_.SetHostile("q7_sync_update", Hostile::DotDotPaths("/tmp/abs/outside.sync"), 1);
  TXMLNode node;
  Get("/c/?q7api=1&o=q7_sync_update&u=u7&p=pw&code=", node);
  std::vector<std::string> kns;
  for (int i = 0; i < node.FindNode("sync_update", true)->Count(); ++i)
    kns.push_back(node.FindNode("sync_update", true)->GetChild(i)->GetPathText("kn"));
  EXPECT_EQ(kns, (std::vector<std::string>{"u7#../outside.sync", "u7#sub/../../outside.sync",
                                           "u7#..\\..\\outside.sync", "u7#/tmp/abs/outside.sync"}));
  Get("/c/?q7api=1&o=q7_sync_update&u=u7&p=pw&code=", node);
  EXPECT_EQ(node.FindNode("sync_update", true)->Count(), 0) << "the script ran once";

  // No count is given, so the mode still holds for the second request. Its codes keep rising, so a
  // client waiting for more=0 or for a repeated code would never stop.
  svc_.SetHostile("q7_sync_update", Hostile::EndlessMoreRising());
  Get("/c/?q7api=1&o=q7_sync_update&u=u7&p=pw&code=", node);
  const std::string code1 = node.GetPathText("sync_update > i > code");
  Get("/c/?q7api=1&o=q7_sync_update&u=u7&p=pw&code=" + UrlEncode(code1), node);
  EXPECT_EQ(node.GetPathText("more"), "1");
  EXPECT_GT(node.GetPathText("sync_update > i > code"), code1);
}

TEST_F(TestServiceTest, ARefusedRequestNeverReachesTheStoreAndPassFirstLetsSomeThrough) {
  svc_.AddAccount({"u7", "anna", "", "a@example.invalid", "", "pw", ""});
  // The 1 inside Refuse lets one request through and the 1 after it limits the refusals, hence
  // 200, 503, 200.
  svc_.SetHostile("q7_sync_update", Hostile::Refuse(503, 1), 1);
  svc_.SetHostile("q7_sync_commit", Hostile::Refuse(502));
  TXMLNode node;
  EXPECT_EQ(Get("/c/?q7api=1&o=q7_sync_update&u=u7&p=pw&code=", node), 200);
  EXPECT_EQ(Get("/c/?q7api=1&o=q7_sync_update&u=u7&p=pw&code=", node), 503);
  EXPECT_EQ(Get("/c/?q7api=1&o=q7_sync_update&u=u7&p=pw&code=", node), 200);
  TMemoryStream body;
  ASSERT_TRUE(AddMultipartField(body, "data", "<file/>"));
  EndMultipart(body);
  EXPECT_EQ(
      HttpXml(svc_.BaseUrl() + "/c/?q7api=1&o=q7_sync_commit&u=u7&p=pw&code=a.sync", &body, node),
      502);
  EXPECT_TRUE(svc_.Documents("u7").empty());
}

}  // namespace
}  // namespace orv
