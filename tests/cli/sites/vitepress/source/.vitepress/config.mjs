export default {
  lang: "de",
  title: "Beispiel",
  description: "Die Seite von info@example.org",
  head: [["meta", { name: "author", content: "Anna Berger <anna@example.org>" }]],
  themeConfig: { nav: [{ text: "Kontakt", link: "/kontakt" }] },
};
