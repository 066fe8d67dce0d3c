import { webAddress } from "./webAddress";

/** "by " and the author, a link to the author's page (in a new browser window) when it is a web address. */
export function AuthorLink({ author, url }: { author: string | null; url: string | null }) {
  if (author === null) return null;
  const href = webAddress(url);
  return (
    <span>
      {"by "}
      {href === null ? (
        author
      ) : (
        <a
          href={href}
          target="_blank"
          rel="noopener noreferrer"
          className="text-link hover:text-link-hover hover:underline"
        >
          {author}
        </a>
      )}
    </span>
  );
}
