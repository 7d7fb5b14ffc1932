import { feedPlugin } from "@11ty/eleventy-plugin-rss";

export default function (eleventyConfig) {
  eleventyConfig.addPlugin(feedPlugin, {
    type: "rss",
    outputPath: "/feed.xml",
    collection: { name: "posts", limit: 10 },
    metadata: {
      language: "de",
      title: "Beispiel",
      subtitle: "Neues von info@example.org",
      base: "https://www.example.org/",
      author: { name: "Anna Berger", email: "anna@example.org" },
    },
  });
}
