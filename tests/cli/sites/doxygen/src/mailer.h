/**
 * \file mailer.h
 * \brief Sends mail for the site; questions to legal@example.com.
 * \author Lena Koch, lena@example.com
 *
 * Bug reports: <a href="mailto:bugs@example.com">the tracker</a>, or bare text
 * support@example.com.
 */

/** The sender used when none is given: "noreply@example.com". */
#define MAILER_DEFAULT_FROM "noreply@example.com"

/**
 * Sends one message.
 * \param to the recipient, e.g. \c jane@example.com
 * \code
 * mailer_send("code@example.com", "Hallo");
 * \endcode
 */
int mailer_send(const char* to, const char* subject);
