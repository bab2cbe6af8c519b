#include "web/curl_platform.h"

namespace http {

CURLcode set_platform_options(CURL* easy) {
  // An office proxy that asks for Negotiate or NTLM gets the signed-in user's
  // own credentials through SSPI, as a browser there does: an empty user name
  // and password stand for them. Credentials in a proxy variable's address
  // still win, and a proxy that only takes Basic gets those.
  CURLcode result = curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM | CURLAUTH_BASIC);
  if (result == CURLE_OK) result = curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, ":");
  // Behind such a proxy the certificate's revocation server is often out of
  // reach: that alone does not fail an https redirect, a revoked certificate does.
  if (result == CURLE_OK) result = curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  return result;
}

}  // namespace http
